// The motion of the marking run outside its segments.
#include "marking/run_motion.h"

#include "core/machine_state.h"
#include "marking/segment_motion.h"
#include "motion/console_stop.h"
#include "motion/delay.h"
#include "motion/latch_cycles.h"
#include "platform/output_byte.h"

namespace gm {

namespace {

// Steps of an axis whose counter is `counter`, in the direction that counts it back towards 0:
// direction 1 counts down, unless the axis's inversion flag is 1, which swaps the two.
void StepCounterBack(int axis, const Loose& counter, const Loose& invert) {
  const int down = invert == 1 ? 0 : 1;
  const int direction = counter > 0 ? down : 1 - down;
  PacedSteps(axis, direction, Abs(counter));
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
    const Loose made =
        StepStopAsked() ? Loose(0) : PacedStepsUntilStop(axis, move.direction, move.n);
    if (StepStopAsked()) {
      // Cut short: the move holds the steps made, and the axes after it make none.
      move.s = move.s > 0 ? made : -made;
      move.n = made;
    }
  }
  return !StepStopAsked();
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

void ReturnByCounters() {
  MachineState& m = Machine();
  StepCounterBack(2, m.HeightSteps, m.HeightInvert);
  StepCounterBack(3, m.FocusSteps, m.FocusInvert);
  // A spindle counter beyond 1500 half-steps either way is taken back one turn short.
  constexpr int kTurnTakenOffBeyond = 1500;
  if (m.RotSteps > kTurnTakenOffBeyond) m.RotSteps = m.RotSteps - kHalfStepsPerTurn;
  if (m.RotSteps < -kTurnTakenOffBeyond) m.RotSteps = m.RotSteps + kHalfStepsPerTurn;
  StepCounterBack(1, m.RotSteps, m.RotInvert);
}

void FinalRotation(const Loose& turn) {
  PacedSteps(1, turn > 0 ? 0 : 1, Abs(turn));
}

}  // namespace gm
