// Counting a run's passes and steps from its plan and its parameters.
#include "marking/run_count.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "core/machine_state.h"
#include "marking/interleave.h"
#include "platform/runtime_error.h"

namespace gm {

namespace {

// The times the loop from 0 to count - 1 of PacedSteps runs.
double TimesRun(const Loose& count) {
  const double last = (count - 1).ToDouble();
  return last < 0 ? 0 : std::floor(last) + 1;
}

uint64_t Times(double times, uint64_t each) {
  return static_cast<uint64_t>(times) * each;
}

}  // namespace

RunParameters RunParametersOfMachine() {
  const MachineState& m = Machine();
  return {StepScalesOfMachine(), m.MarkDelay,      m.RotDelay,  m.HeightDelay,  m.FocusDelay,
          m.LaserDwell,          m.RotOffsetSteps, m.RotInvert, m.HeightInvert, m.FocusInvert};
}

uint64_t PassesOfDelay(const Loose& n) {
  const int64_t count = n.ToInt32();
  if (count * 1000 > INT32_MAX || count * 1000 < INT32_MIN) throw RuntimeError(ErrorCode::Overflow);
  return count < 0 ? 0 : static_cast<uint64_t>(count) * 1000 + 1;
}

RunCounter::RunCounter(const RunParameters& parameters, SegmentRounding rounding,
                       const PathPoint& start, const Loose& focus_counter)
    : parameters_(parameters), rounding_(rounding), start_(start), last_(start) {
  counter_[2] = focus_counter.ToDouble();
}

uint64_t RunCounter::StepPasses(int axis) const {
  const Loose& own = axis == 1   ? parameters_.rot_delay
                     : axis == 2 ? parameters_.height_delay
                                 : parameters_.focus_delay;
  // The pace on both sides, the axis's own delay, and two latch calls of two waits each.
  return 2 * PassesOfDelay(parameters_.mark_delay) + PassesOfDelay(own) +
         4 * PassesOfDelay(parameters_.rot_delay);
}

void RunCounter::Paced(int axis, double times) {
  if (times <= 0) return;
  count_.steps[axis - 1] += static_cast<uint64_t>(times);
  count_.passes += Times(times, StepPasses(axis));
}

void RunCounter::LatchCycles(int k) {
  // Each cycle: a settle wait, then a latch call of two waits.
  count_.passes += Times(3.0 * k, PassesOfDelay(parameters_.rot_delay));
}

void RunCounter::Offset() {
  Paced(1, TimesRun(Abs(parameters_.rot_offset_steps)));
}

void RunCounter::LaserOn() {
  LatchCycles(4);
  count_.passes += PassesOfDelay(parameters_.laser_dwell * 500);
  laser_on_ = true;
}

bool RunCounter::Count(const AxisPlan& plan, double reach, std::optional<double>* beyond) {
  const Loose& invert = plan.axis == 1   ? parameters_.rot_invert
                        : plan.axis == 2 ? parameters_.height_invert
                                         : parameters_.focus_invert;
  // Direction 0 counts up, unless the axis is inverted.
  const double sign = (plan.direction == 0) != (invert == 1) ? 1 : -1;
  double& counter = counter_[plan.axis - 1];
  const double peak = counter + sign * reach;
  counter += sign * plan.count.ToDouble();
  if (plan.axis != 3 || (peak >= -32768 && peak <= 32767)) return true;
  if (!*beyond) *beyond = peak;
  return false;
}

std::optional<double> RunCounter::Take(const PathPoint& record) {
  std::optional<double> beyond;
  const PathPoint from = last_;
  last_ = record;
  if (!planner_) {
    // The offset, then the positioning one axis after the other; the counters are zeroed there.
    Offset();
    const SegmentSteps steps = LiteralSteps(from, record, parameters_.scales);
    const AxisMove* moves[3] = {&steps.rotation, &steps.height, &steps.focus};
    for (int axis = 1; axis <= 3; ++axis) {
      const AxisPlan plan{axis, moves[axis - 1]->n, moves[axis - 1]->direction};
      Paced(axis, TimesRun(plan.count));
      Count(plan, plan.count.ToDouble(), &beyond);
    }
    counter_ = {0, 0, 0};
    planner_.emplace(rounding_, record);
    count_.passes_at_record.push_back(count_.passes);
    return beyond;
  }

  if (!laser_on_) LaserOn();
  const Interleave plan = PlanInterleave(planner_->Next(record, parameters_.scales));
  const double lead = plan.lead.count.ToDouble();
  Paced(plan.lead.axis, TimesRun(plan.lead.count));
  Count(plan.lead, lead, &beyond);
  for (const auto& [follower, interval] :
       {std::pair{plan.second, plan.interval2}, std::pair{plan.third, plan.interval3}}) {
    const double done = LoopSteps(plan.lead.count, interval).ToDouble();
    const double total = follower.count.ToDouble();
    Paced(follower.axis, done + std::abs(total - done));
    Count(follower, std::max(done, total), &beyond);
  }
  count_.passes_at_record.push_back(count_.passes);
  return beyond;
}

RunCount RunCounter::Finish() {
  if (!laser_on_) LaserOn();
  LatchCycles(2);
  Paced(2, TimesRun(Loose::Real(std::abs(counter_[1]))));
  Paced(3, TimesRun(Loose::Real(std::abs(counter_[2]))));
  double rotation = counter_[0];
  if (rotation > 1500) rotation -= 1600;
  if (rotation < -1500) rotation += 1600;
  Paced(1, TimesRun(Loose::Real(std::abs(rotation))));
  Paced(1, TimesRun(RotationMove(last_.degree, start_.degree, parameters_.scales.per_degree).n));
  Offset();
  return count_;
}

}  // namespace gm
