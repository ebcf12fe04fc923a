// The console's STOP between yields and at yields.
#include "motion/console_stop.h"

#include "core/machine_state.h"
#include "ports/counting_run.h"
#include "ports/ports.h"
#include "ports/realtime_check.h"
#include "ports/stop_state.h"
#include "ports/trace.h"
#include "status/status_block.h"
#include "toolkit/toolkit.h"

namespace gm {

namespace {

// What a stop asks of the loops that step lives in the stop state (ports/stop_state.h); these
// keep the operations' nesting and the counts of the stops taken.
int g_operations = 0;
bool g_last_stopped = false;
uint64_t g_stops_between = 0;
void (*g_esc_at_yield)() = nullptr;

// The check point's source for a STOP it takes; an Esc found meanwhile is the panel's.
uint32_t TakenBy() {
  const uint32_t by = realtime_detail::StopTakenBy();
  return by != 0 ? by : kStopByConsole;
}

void StopBetweenYields(uint32_t by) {
  if (g_operations == 0) return;
  // The trace keeps its line in memory until the laser is off at the port.
  HoldTraceWrites();
  TraceLine("stop");
  if (!HoldLaserOffUntilOff() && !LaserReLatchOwed()) ReleaseTraceWrites();
  Machine().StopRequested = -1;
  stop_state_detail::Ask(by, true);
  ++g_stops_between;
}

void StopBetweenYieldsAtCheck() {
  StopBetweenYields(TakenBy());
}

void StopAtYield() {
  if (g_operations == 0) return;
  // Named before the Esc it becomes, which names itself too.
  stop_state_detail::Ask(TakenBy(), false);
  if (g_esc_at_yield) g_esc_at_yield();
}

}  // namespace

void InstallConsoleStop(void (*esc_at_yield)()) {
  g_esc_at_yield = esc_at_yield;
  SetConsoleStopActions({StopBetweenYieldsAtCheck, StopAtYield});
}

void BeginStoppableOperation() {
  if (g_operations++ > 0) return;
  stop_state_detail::ForgetOperationStop();
  DiscardConsoleStop();  // asked while nothing ran: not for this operation
  DiscardGuardStop();
}

void EndStoppableOperation() {
  if (g_operations == 0 || --g_operations > 0) return;
  g_last_stopped = CurrentStop().steps;
  stop_state_detail::ForgetOperationStop();
}

bool StoppableOperationRunning() {
  return g_operations > 0;
}

bool StepStopAsked() {
  // A run's count makes the run's moves in virtual time: a STOP is the real run's, which sees it
  // as soon as the count is done.
  return CurrentStop().steps && ActiveCountingRun() == nullptr;
}

bool TakeEscTypedMeanwhile() {
  // A count runs no events; no operation, no stop to take.
  if (g_operations == 0 || ActiveCountingRun() != nullptr) return false;
  if (!CurrentToolkit().TakeWaitingEsc()) return false;
  StopBetweenYields(kStopByEsc);
  return true;
}

uint64_t StopsTakenBetweenYields() {
  return g_stops_between;
}

int64_t ConsoleStopTakenNs() {
  return CurrentStop().last_ns;
}

bool LastOperationStopped() {
  return g_last_stopped;
}

void ResetConsoleStop() {
  g_operations = 0;
  stop_state_detail::ForgetOperationStop();
  g_last_stopped = false;
  g_esc_at_yield = nullptr;
  SetConsoleStopActions({});
}

}  // namespace gm
