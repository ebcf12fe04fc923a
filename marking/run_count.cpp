// Counting a run's passes and steps by running its routines in a counting run.
#include "marking/run_count.h"

#include <algorithm>

#include "core/machine_state.h"
#include "marking/run_motion.h"
#include "marking/segment_motion.h"
#include "motion/rotation_move.h"
#include "ports/counting_run.h"

namespace gm {

RunParameters RunParametersOfMachine() {
  const MachineState& m = Machine();
  return {StepScalesOfMachine(), m.MarkDelay,      m.RotDelay,  m.HeightDelay,  m.FocusDelay,
          m.LaserDwell,          m.RotOffsetSteps, m.RotInvert, m.HeightInvert, m.FocusInvert};
}

// While it lives the routines run on the counter's state, counting into its run.
struct RunCounter::Counting {
  explicit Counting(RunCounter* counter)
      : state(counter->state_.get()), counting(counter->run_.get()) {}
  MachineStateInUse state;
  CountingRunScope counting;
};

RunCounter::RunCounter(const RunParameters& parameters, SegmentRounding rounding,
                       const PathPoint& start, const Loose& focus_counter)
    : parameters_(parameters),
      rounding_(rounding),
      start_(start),
      last_(start),
      state_(std::make_unique<MachineState>()),
      run_(std::make_unique<CountingRun>()) {
  MachineState& m = *state_;
  m.StepsPerDegree = parameters.scales.per_degree;
  m.HeightStepsPerMicron = parameters.scales.height_per_micron;
  m.FocusStepsPerMicron = parameters.scales.focus_per_micron;
  m.MarkDelay = parameters.mark_delay;
  m.RotDelay = parameters.rot_delay;
  m.HeightDelay = parameters.height_delay;
  m.FocusDelay = parameters.focus_delay;
  m.LaserDwell = parameters.laser_dwell;
  m.RotOffsetSteps = parameters.rot_offset_steps;
  m.RotInvert = parameters.rot_invert;
  m.HeightInvert = parameters.height_invert;
  m.FocusInvert = parameters.focus_invert;
  m.CurDegree = start.degree;
  m.CurHeight = start.height;
  m.CurFocus = start.focus;
  m.StopRequested = 0;
  focus_base_ = focus_low_ = focus_high_ = focus_counter.ToDouble();
  run_->before_step = [this] { FollowFocusCounter(); };
}

RunCounter::~RunCounter() = default;

void RunCounter::FollowFocusCounter() {
  // Seen before every step, so after the one before it; the field is brought back to 0 long
  // before it could overflow, and the counter's true value is kept beside it.
  MachineState& m = Machine();
  const double steps = static_cast<double>(m.FocusSteps.value());
  const double counter = focus_base_ + steps;
  focus_low_ = std::min(focus_low_, counter);
  focus_high_ = std::max(focus_high_, counter);
  if (steps > 16384 || steps < -16384) {
    focus_base_ = counter;
    m.FocusSteps = 0;
  }
}

std::optional<double> RunCounter::Take(const PathPoint& record) {
  {
    Counting counting(this);
    MachineState& m = Machine();
    focus_low_ = focus_high_ = focus_base_ + static_cast<double>(m.FocusSteps.value());
    if (!planner_) {
      OffsetMove(true);
      SegmentSteps positioning = LiteralSteps(last_, record, parameters_.scales);
      PositioningMove(&positioning, nullptr);
    } else {
      if (!laser_on_) SwitchLaserOnForPath(nullptr);
      laser_on_ = true;
      MoveSegment(planner_->Next(record, parameters_.scales));
    }
    FollowFocusCounter();
  }
  const double low = focus_low_, high = focus_high_;
  if (!planner_) {
    // The counters are zeroed on the first record.
    state_->RotSteps = 0;
    state_->HeightSteps = 0;
    state_->FocusSteps = 0;
    focus_base_ = 0;
    planner_.emplace(rounding_, record);
  }
  last_ = record;
  count_.passes_at_record.push_back(run_->passes);
  if (high > 32767) return high;
  if (low < -32768) return low;
  return std::nullopt;
}

RunCount RunCounter::Finish() {
  {
    Counting counting(this);
    MachineState& m = Machine();
    if (!laser_on_) SwitchLaserOnForPath(nullptr);
    laser_on_ = true;
    SwitchLaserOffLatched(2);
    // The counter within its 16 bits again: a path that left them was refused on the way.
    m.FocusSteps = Loose::Real(focus_base_ + static_cast<double>(m.FocusSteps.value()));
    focus_base_ = 0;
    ReturnByCounters();
    FinalRotation(RotationMove(last_.degree, start_.degree, parameters_.scales.per_degree).s);
    OffsetMove(false);
  }
  count_.passes = run_->passes;
  count_.steps = run_->steps;
  return count_;
}

}  // namespace gm
