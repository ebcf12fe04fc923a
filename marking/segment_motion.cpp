// Segment motion of the marking run: paced single-axis moves, the interleaved three-axis move
// between two records, the laser bit and the reaction to a stop request.
#include "marking/segment_motion.h"

#include "core/laser_level.h"
#include "core/machine_state.h"
#include "marking/interleave.h"
#include "motion/delay.h"
#include "motion/latch_cycles.h"
#include "motion/stepper.h"
#include "toolkit/toolkit.h"

namespace gm {

namespace {

// A step framed by the marking pace on both sides.
void PacedStep(int axis, int direction) {
  Delay(Machine().MarkDelay);
  StepAxis(axis, direction);
  Delay(Machine().MarkDelay);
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

Loose PacedStepsUntil(int axis, int direction, const Loose& count,
                      const std::function<bool()>& stopped) {
  const double last = (count - 1).ToDouble();
  double made = 0;
  for (double i = 0; i <= last && !stopped(); i += 1) {
    Delay(Machine().MarkDelay);
    if (stopped()) break;  // the stop came in the pace before the step
    StepAxis(axis, direction);
    made += 1;
    Delay(Machine().MarkDelay);
  }
  return Loose(made);
}

Loose MoveSegment(const SegmentSteps& steps) {
  const Interleave plan = PlanInterleave(steps);
  const AxisPlan& lead = plan.lead;
  Loose done2 = 0, done3 = 0;
  Loose lead_done = 0;

  const double last = (lead.count - 1).ToDouble();
  for (double i = 0; i <= last; i += 1) {
    PacedStep(lead.axis, lead.direction);
    lead_done = lead_done + 1;
    if (plan.interval2 != 0 && Mod(Loose(i), plan.interval2) == 0) {
      PacedStep(plan.second.axis, plan.second.direction);
      done2 = done2 + 1;
    }
    if (plan.interval3 != 0 && Mod(Loose(i), plan.interval3) == 0) {
      PacedStep(plan.third.axis, plan.third.direction);
      done3 = done3 + 1;
    }
    YieldToEvents();
    if (Machine().StopRequested.value() == -1) {  // Esc: laser off, the lead axis stops here
      InterruptSequence();
      break;
    }
  }

  // The other two axes always reach the segment's end, after a stop request as well.
  Correct(plan.second, done2);
  Correct(plan.third, done3);
  if (lead.axis != 1) return 0;
  const Loose left = lead.count - lead_done;
  return lead.direction == 0 ? left : -left;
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
