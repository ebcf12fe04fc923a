// Segment motion of the marking run: paced single-axis moves, the interleaved three-axis move
// between two records, the laser bit and the reaction to a stop request.
#include "marking/segment_motion.h"

#include "core/laser_level.h"
#include "core/machine_state.h"
#include "marking/axis_moves.h"
#include "motion/delay.h"
#include "motion/latch_cycles.h"
#include "motion/rotation_move.h"
#include "motion/stepper.h"
#include "platform/toolkit.h"

namespace gm {

namespace {

// One axis of a segment plan: its total step count and direction.
struct AxisPlan {
  int axis = 0;
  Loose count;
  int direction = 1;
};

AxisPlan Plan(int axis, const AxisMove& move) {
  return {axis, move.n, move.direction};
}

// A step framed by the marking pace on both sides.
void PacedStep(int axis, int direction) {
  Delay(Machine().MarkDelay);
  StepAxis(axis, direction);
  Delay(Machine().MarkDelay);
}

// Lead steps per step of a following axis; 0 (no step in the loop) when either count is 0.
Loose Interval(const Loose& lead_count, const Loose& total) {
  if (lead_count == 0 || total == 0) return 0;
  return Round(lead_count / total, 0);
}

// Makes up what the loop left short of the total, or steps back what it overshot.
void Correct(const AxisPlan& plan, const Loose& done) {
  if (done == plan.count) return;
  Loose d = plan.count - done;
  int direction = plan.direction;
  if (d < 0) direction = direction == 1 ? 0 : 1;
  PacedSteps(plan.axis, direction, Abs(d));
}

}  // namespace

void PacedSteps(int axis, int direction, const Loose& count) {
  // The bound is taken once, as the loop 0 to count - 1 does.
  const double last = (count - 1).ToDouble();
  for (double i = 0; i <= last; i += 1) PacedStep(axis, direction);
}

void MoveSegment(const PathPoint& previous, const PathPoint& next) {
  const AxisMove rotation = RotationMove(previous.degree, next.degree);
  const AxisMove height = HeightMove(previous, next);
  const AxisMove focus = FocusMove(previous, next);

  // The axis with the most steps leads; each test that holds overrides the one before, so on a
  // tie rotation wins over height and height over focus.
  AxisPlan lead, second, third;
  if (focus.n >= rotation.n && focus.n >= height.n) {
    lead = Plan(3, focus);
    second = Plan(2, height);
    third = Plan(1, rotation);
  }
  if (height.n >= rotation.n && height.n >= focus.n) {
    lead = Plan(2, height);
    second = Plan(1, rotation);
    third = Plan(3, focus);
  }
  if (rotation.n >= height.n && rotation.n >= focus.n) {
    lead = Plan(1, rotation);
    second = Plan(2, height);
    third = Plan(3, focus);
  }

  const Loose interval2 = Interval(lead.count, second.count);
  const Loose interval3 = Interval(lead.count, third.count);
  Loose done2 = 0, done3 = 0;

  const double last = (lead.count - 1).ToDouble();
  for (double i = 0; i <= last; i += 1) {
    PacedStep(lead.axis, lead.direction);
    if (interval2 != 0 && Mod(Loose(i), interval2) == 0) {
      PacedStep(second.axis, second.direction);
      done2 = done2 + 1;
    }
    if (interval3 != 0 && Mod(Loose(i), interval3) == 0) {
      PacedStep(third.axis, third.direction);
      done3 = done3 + 1;
    }
    YieldToEvents();
    if (Machine().StopRequested.value() == -1) {  // Esc: laser off, the lead axis stops here
      InterruptSequence();
      break;
    }
  }

  // The other two axes always reach the segment's end, after a stop request as well.
  Correct(second, done2);
  Correct(third, done3);
}

void SetLaserBit(bool on) {
  // Bit 6 (64) drives the laser. Its on level is 1, or 0 when LaserInverted is not 0. Only the
  // variable changes; LatchCycles takes it to the output port.
  MachineState& m = Machine();
  m.OutputBits = WithLaserLevel(m.OutputBits, on);
}

void InterruptSequence() {
  SetCaption(ControlId::Label7, "Marking Interuppted ... LASER OFF ");
  RepaintNow();
  SetLaserBit(false);
  LatchCycles(4);
  SetVisible(ControlId::Label6, false);
  RepaintNow();
}

}  // namespace gm
