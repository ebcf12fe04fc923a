// The console's STOP between yields and at yields.
#include "motion/console_stop.h"

#include <chrono>

#include "core/machine_state.h"
#include "ports/counting_run.h"
#include "ports/ports.h"
#include "ports/trace.h"
#include "status/status_block.h"
#include "toolkit/toolkit.h"

namespace gm {

namespace {

int g_operations = 0;
bool g_step_stop = false;
bool g_last_stopped = false;
uint64_t g_stops_between = 0;
void (*g_esc_at_yield)() = nullptr;

int64_t g_taken_ns = 0;

void NoteTaken() {
  g_taken_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
                   .count();
}

void StopBetweenYields() {
  if (g_operations == 0) return;
  // The trace keeps its line in memory until the laser is off at the port.
  HoldTraceWrites();
  TraceLine("stop");
  if (!HoldLaserOffUntilOff() && !LaserReLatchOwed()) ReleaseTraceWrites();
  Machine().StopRequested = -1;
  g_step_stop = true;
  ++g_stops_between;
  NoteTaken();
}

void StopAtYield() {
  if (g_operations == 0) return;
  if (g_esc_at_yield) g_esc_at_yield();
  NoteTaken();
}

}  // namespace

void InstallConsoleStop(void (*esc_at_yield)()) {
  g_esc_at_yield = esc_at_yield;
  SetConsoleStopActions({StopBetweenYields, StopAtYield});
}

void BeginStoppableOperation() {
  if (g_operations++ > 0) return;
  g_step_stop = false;
  DiscardConsoleStop();  // asked while nothing ran: not for this operation
}

void EndStoppableOperation() {
  if (g_operations == 0 || --g_operations > 0) return;
  g_last_stopped = g_step_stop;
  g_step_stop = false;
}

bool StoppableOperationRunning() {
  return g_operations > 0;
}

bool StepStopAsked() {
  // A run's count makes the run's moves in virtual time: a STOP is the real run's, which sees it
  // as soon as the count is done.
  return g_step_stop && ActiveCountingRun() == nullptr;
}

bool TakeEscTypedMeanwhile() {
  // A count runs no events; no operation, no stop to take.
  if (g_operations == 0 || ActiveCountingRun() != nullptr) return false;
  if (!CurrentToolkit().TakeWaitingEsc()) return false;
  StopBetweenYields();
  return true;
}

uint64_t StopsTakenBetweenYields() {
  return g_stops_between;
}

int64_t ConsoleStopTakenNs() {
  return g_taken_ns;
}

bool LastOperationStopped() {
  return g_last_stopped;
}

void ResetConsoleStop() {
  g_operations = 0;
  g_step_stop = false;
  g_last_stopped = false;
  g_esc_at_yield = nullptr;
  SetConsoleStopActions({});
}

}  // namespace gm
