// The count of a whole marking run before it is made: the passes of the delay loop and the
// StepAxis calls per axis of a run that is not stopped, from the offset and the positioning
// through every segment (interleave, overshoot and corrections) to the return, the final
// rotation and the offset back, with the passes made by the time each record is reached. The
// run, its check and girdlemark-path's estimate count with it; the console tells the time
// left from it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/loose.h"
#include "marking/path_point.h"
#include "marking/segment_plan.h"

namespace gm {

struct AxisPlan;

// The settings a run's count depends on.
struct RunParameters {
  StepScales scales;
  Loose mark_delay, rot_delay, height_delay, focus_delay, laser_dwell;
  Loose rot_offset_steps;
  Loose rot_invert, height_invert, focus_invert;
};
RunParameters RunParametersOfMachine();

// The passes of Delay(n): n x 1000 + 1 for n of 0 or more, none below; overflow, as Delay
// raises it, for a count that does not fit.
uint64_t PassesOfDelay(const Loose& n);

struct RunCount {
  uint64_t passes = 0;
  std::array<uint64_t, 3> steps{};  // StepAxis calls of rotation, height, focus
  // The passes made by the time record k is reached (the first record after the positioning),
  // at [k - 1].
  std::vector<uint64_t> passes_at_record;
};

// Follows a run record by record as the run would make it, from `start` (where the axes stand
// when it starts) with the focus step counter at `focus_counter`.
class RunCounter {
 public:
  RunCounter(const RunParameters& parameters, SegmentRounding rounding, const PathPoint& start,
             const Loose& focus_counter);

  // The positioning on the first record taken, or the next segment. Returns the focus step
  // counter's value outside the 16-bit range that the move would take it to, if any.
  std::optional<double> Take(const PathPoint& record);
  // The end of a run that was not stopped: laser off, the return by the step counters, the
  // final rotation to the start degree and the offset taken back. Needs one record taken.
  RunCount Finish();

 private:
  void Paced(int axis, double times);
  void LatchCycles(int k);
  void Offset();
  void LaserOn();
  // Follows the step counter of `plan`'s axis on a move that goes `reach` steps out (overshoot
  // included) and ends `plan.count` steps on; false, with the counter's value in *beyond, when
  // the focus counter leaves its 16 bits on the way.
  bool Count(const AxisPlan& plan, double reach, std::optional<double>* beyond);
  uint64_t StepPasses(int axis) const;

  RunParameters parameters_;
  SegmentRounding rounding_;
  PathPoint start_, last_;
  std::optional<SegmentPlanner> planner_;
  bool laser_on_ = false;
  std::array<double, 3> counter_{};  // RotSteps, HeightSteps, FocusSteps as the run keeps them
  RunCount count_;
};

}  // namespace gm
