// The motion of the marking run outside its segments.
#include "marking/run_motion.h"

#include "core/machine_state.h"
#include "marking/segment_motion.h"
#include "motion/console_stop.h"
#include "motion/delay.h"
#include "motion/latch_cycles.h"
#include "station/output_byte.h"

namespace gm {

namespace {

// Steps of an axis whose counter is `counter`, in the direction that counts it back towards 0:
// direction 1 counts down, unless the axis's inversion flag is 1, which swaps the two. False when
// `stopped` ended it early.
bool StepCounterBack(int axis, const Loose& counter, const Loose& invert,
                     const std::function<bool()>& stopped) {
  const int down = invert == 1 ? 0 : 1;
  const int direction = counter > 0 ? down : 1 - down;
  const Loose steps = Abs(counter);  // the counter moves with the steps
  if (!stopped) {
    PacedSteps(axis, direction, steps);
    return true;
  }
  return PacedStepsUntil(axis, direction, steps, stopped) == steps;
}

// The positioning's look before every step: a STOP of the console, or an Esc typed meanwhile.
bool PositioningStopped() {
  return StepStopAsked() || TakeEscTypedMeanwhile();
}

}  // namespace

void OffsetMove(bool apply) {
  const Loose offset = Machine().RotOffsetSteps;
  if (offset > 0) {
    PacedSteps(1, apply ? 0 : 1, offset);
  } else if (offset < 0) {
    PacedSteps(1, apply ? 1 : 0, -offset);
  }
}

bool PositioningMove(SegmentSteps* steps, const std::function<void(int axis)>& before_axis) {
  AxisMove* moves[3] = {&steps->rotation, &steps->height, &steps->focus};
  for (int axis = 1; axis <= 3; ++axis) {
    if (before_axis) before_axis(axis);
    AxisMove& move = *moves[axis - 1];
    const Loose made = StepStopAsked()
                           ? Loose(0)
                           : PacedStepsUntil(axis, move.direction, move.n, PositioningStopped);
    if (StepStopAsked()) {
      // Cut short: the move holds the steps made, and the axes after it make none.
      move.s = move.s > 0 ? made : -made;
      move.n = made;
    }
  }
  // The last look before the laser may come on.
  return !PositioningStopped();
}

void ZeroStepCounters() {
  MachineState& m = Machine();
  m.RotSteps = 0;
  m.HeightSteps = 0;
  m.FocusSteps = 0;
}

void SwitchLaserOnForPath(const std::function<void()>& shown) {
  SetLaserBit(true);
  LatchCycles(4);
  if (shown) shown();
  Delay(Machine().LaserDwell * 500);
}

void SwitchLaserOffLatched(int latch_cycles) {
  SetLaserBit(false);
  LatchCycles(latch_cycles);
}

bool ReturnByCounters(const std::function<bool()>& stopped) {
  MachineState& m = Machine();
  if (!StepCounterBack(2, m.HeightSteps, m.HeightInvert, stopped)) return false;
  if (!StepCounterBack(3, m.FocusSteps, m.FocusInvert, stopped)) return false;
  // A spindle counter beyond 1500 half-steps either way is taken back one turn short.
  constexpr int kTurnTakenOffBeyond = 1500;
  Loose turns_off = 0;
  if (m.RotSteps > kTurnTakenOffBeyond) {
    m.RotSteps = m.RotSteps - kHalfStepsPerTurn;
    turns_off = kHalfStepsPerTurn;
  }
  if (m.RotSteps < -kTurnTakenOffBeyond) {
    m.RotSteps = m.RotSteps + kHalfStepsPerTurn;
    turns_off = -kHalfStepsPerTurn;
  }
  if (StepCounterBack(1, m.RotSteps, m.RotInvert, stopped)) return true;
  // Cut short: the counter says again the half-steps made since the first record.
  m.RotSteps = m.RotSteps + turns_off;
  return false;
}

Loose FinalRotation(const Loose& turn, const std::function<bool()>& stopped) {
  const int direction = turn > 0 ? 0 : 1;
  if (!stopped) {
    PacedSteps(1, direction, Abs(turn));
    return turn;
  }
  const Loose made = PacedStepsUntil(1, direction, Abs(turn), stopped);
  return direction == 0 ? made : -made;
}

}  // namespace gm
