// The library routines, dispatching through the port layer's laser interlock to the one installed
// backend; the laser hold-off and the latch sequences it waits for.
#include "ports/ports.h"

#include <cstdio>
#include <utility>

#include "files/runtime_error.h"
#include "ports/counting_run.h"
#include "ports/guard_link.h"
#include "ports/laser_interlock.h"
#include "ports/realtime_check.h"
#include "ports/sim_station.h"
#include "ports/trace.h"

namespace gm {

namespace {

struct PortLayer {
  std::shared_ptr<PortBackend> installed;
  std::shared_ptr<LaserInterlock> interlock;  // in front of `installed`
  std::function<bool()> off_level_bit_set;
  int sequence_depth = 0;
  bool relatch_owed = false;  // HoldLaserOff came inside a sequence
  int run_holds = 0;          // BeginRunLaserHold calls not yet ended (a frame inside a frame)
};

PortLayer& Layer() {
  static PortLayer layer;
  return layer;
}

// The interlock in front of the installed backend, once there is one: read at every port call
// (some hundred a step), so a plain pointer, constant-initialised, with no guard to pass.
LaserInterlock* g_front = nullptr;

bool OffLevelBitSet() {
  const auto& off_level = Layer().off_level_bit_set;
  return off_level && off_level();
}

LaserInterlock& Interlock() {
  PortLayer& layer = Layer();
  if (!layer.interlock) {
    if (!layer.installed) layer.installed = std::make_shared<SimulatedStation>();
    layer.interlock = std::make_shared<LaserInterlock>(layer.installed, kFirstParallelPortBase,
                                                       OffLevelBitSet, false);
    g_front = layer.interlock.get();
  }
  return *layer.interlock;
}

inline LaserInterlock& Front() {
  return g_front ? *g_front : Interlock();
}

void MakeOwedReLatch() {
  Layer().relatch_owed = false;
  try {
    Interlock().ReLatchHeldOff();
  } catch (const RuntimeError& e) {
    ReleaseTraceWrites();
    // Nothing is left to try: the machine does not take bytes any more.
    std::fprintf(stderr, "girdlemark: the laser could not be re-latched off: %s\n",
                 e.Report().c_str());
    return;
  }
  // The laser is off at the port: the trace may be written again, and shows it at once.
  ReleaseTraceWrites();
}

// Before every port call reaches the backend: the check point (a signal noticed here holds the
// laser off at the end of the latch sequence in progress), and the guard started when owed.
inline void BeforePortCall() {
  RealtimeCheck();
  StartGuardIfOwed();
}

}  // namespace

void InstallPortBackend(std::shared_ptr<PortBackend> backend, int32_t starting_base) {
  PortLayer& layer = Layer();
  layer.installed = std::move(backend);
  layer.interlock.reset();
  g_front = nullptr;
  if (layer.installed) {
    layer.interlock =
        std::make_shared<LaserInterlock>(layer.installed, starting_base, OffLevelBitSet, false);
    g_front = layer.interlock.get();
  }
  layer.sequence_depth = 0;
  layer.relatch_owed = false;
  layer.run_holds = 0;
}

PortBackend& CurrentPortBackend() {
  return Interlock();
}

void SetLaserOffLevel(std::function<bool()> off_level_bit_set) {
  Layer().off_level_bit_set = std::move(off_level_bit_set);
}

void HoldLaserOff() {
  // Nothing may wait on the trace until the laser is off at the port.
  HoldTraceWrites();
  Interlock().Hold();
  GuardNoteHeldOff();
  Layer().relatch_owed = true;
  if (Layer().sequence_depth == 0) MakeOwedReLatch();
}

bool HoldLaserOffUntilOff() {
  LaserInterlock& interlock = Interlock();
  if (interlock.holding() || !interlock.laser_on_at_latch()) return false;
  HoldTraceWrites();
  interlock.HoldUntilLaserOff();
  Layer().relatch_owed = true;
  if (Layer().sequence_depth == 0) MakeOwedReLatch();
  return true;
}

void HoldLaserOffWithoutGuard() {
  LaserInterlock& interlock = Interlock();
  HoldTraceWrites();
  interlock.HoldWithoutGuard(true);
  if (interlock.laser_on_at_latch()) {
    Layer().relatch_owed = true;
    if (Layer().sequence_depth == 0) MakeOwedReLatch();
  } else if (!Layer().relatch_owed) {
    ReleaseTraceWrites();
  }
}

void EndLaserHoldWithoutGuard() {
  Interlock().EndHoldWithoutGuard();
}

bool LaserHeldUntilOff() {
  return Interlock().holding_until_off();
}

int LatchedOutputByte() {
  return Front().output_latched();
}

int LatchedMotorByte() {
  return Front().motor_latched();
}

uint64_t OutputLatches() {
  return Front().output_latches();
}

bool LaserHeldOff() {
  return Interlock().holding();
}

void BeginRunLaserHold() {
  LaserInterlock& interlock = Interlock();
  if (Layer().run_holds++ > 0 || interlock.holding()) return;
  interlock.HoldForRun();
  // A laser left on by the toggle goes off before the first step (inside a sequence: at its end).
  if (interlock.LaserLatchedOn()) {
    if (Layer().sequence_depth == 0)
      interlock.ReLatchHeldOff();
    else
      Layer().relatch_owed = true;
  }
}

void EndRunLaserHold() {
  PortLayer& layer = Layer();
  if (layer.run_holds > 0 && --layer.run_holds == 0) Interlock().EndRunHold();
}

bool LaserOffLevelBitSet() {
  return OffLevelBitSet();
}

void CompleteLaserHoldOff() {
  if (Layer().relatch_owed) MakeOwedReLatch();
}

bool LaserReLatchOwed() {
  return Layer().relatch_owed;
}

int64_t LaserHeldOffAtNs() {
  return Interlock().first_held_latch_ns();
}

void BeginLatchSequence() {
  ++Layer().sequence_depth;
}

void EndLatchSequence() {
  PortLayer& layer = Layer();
  if (layer.sequence_depth > 0 && --layer.sequence_depth == 0 && layer.relatch_owed)
    MakeOwedReLatch();
}

void out(int16_t port, int16_t value) {
  if (CountingRun* counting = ActiveCountingRun()) return counting->ports.Out(port, value);
  BeforePortCall();
  TraceRoutineWrite("out", port, value);
  Front().Out(port, value);
}
void outw(int32_t port, int32_t value) {
  if (CountingRun* counting = ActiveCountingRun()) return counting->ports.OutW(port, value);
  BeforePortCall();
  TraceRoutineWrite("outw", port, value);
  Front().OutW(port, value);
}
int32_t inpb(int32_t port) {
  if (CountingRun* counting = ActiveCountingRun()) return counting->ports.InpB(port);
  BeforePortCall();
  int32_t result = Front().InpB(port);
  TraceRoutineRead("inpb", port, result);
  return result;
}
int16_t input_byte(int16_t which) {
  if (CountingRun* counting = ActiveCountingRun()) return counting->ports.InputByte(which);
  BeforePortCall();
  int16_t result = Front().InputByte(which);
  TraceRoutineRead("input_byte", which, result);
  return result;
}
void outpor(int16_t port, int16_t value) {
  if (CountingRun* counting = ActiveCountingRun()) return counting->ports.OutPor(port, value);
  BeforePortCall();
  TraceRoutineWrite("outpor", port, value);
  Front().OutPor(port, value);
}

}  // namespace gm
