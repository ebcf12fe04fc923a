// The count of a whole marking run before it is made: the passes of the delay loop and the
// StepAxis calls per axis of a run that is not stopped, from the offset and the positioning
// through every segment (interleave, overshoot and corrections) to the return, the final
// rotation and the offset back, with the passes made by the time each record is reached; made
// by running the run's own routines in virtual time. The run, its check and girdlemark-path's
// estimate count with it; the console tells the time left from it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/loose.h"
#include "marking/path_point.h"
#include "marking/segment_plan.h"

namespace gm {

struct MachineState;
struct CountingRun;

// The settings a run's count depends on.
struct RunParameters {
  StepScales scales;
  Loose mark_delay, rot_delay, height_delay, focus_delay, laser_dwell;
  Loose rot_offset_steps;
  Loose rot_invert, height_invert, focus_invert;
};
RunParameters RunParametersOfMachine();

struct RunCount {
  uint64_t passes = 0;
  std::array<uint64_t, 3> steps{};  // StepAxis calls of rotation, height, focus
  // The passes made by the time record k is reached (the first record after the positioning),
  // at [k - 1].
  std::vector<uint64_t> passes_at_record;
};

// Follows a run record by record as the run would make it, from `start` (where the axes stand
// when it starts) with the focus step counter at `focus_counter`. It runs the run's own routines
// on a machine state of its own, in a counting run (ports/counting_run.h): the ports only
// count, Delay counts its passes without waiting, no yield is made, and neither the machine's
// state nor the station, the window or the traces see any of it.
class RunCounter {
 public:
  RunCounter(const RunParameters& parameters, SegmentRounding rounding, const PathPoint& start,
             const Loose& focus_counter);
  ~RunCounter();

  // The positioning on the first record taken, or the next segment. Returns the focus step
  // counter's value outside the 16-bit range that the move would take it to, if any (the
  // count goes no further then).
  std::optional<double> Take(const PathPoint& record);
  // The end of a run that was not stopped: laser off, the return by the step counters, the
  // final rotation and the offset taken back. Needs one record taken.
  RunCount Finish();

 private:
  struct Counting;
  // The focus counter followed beyond the 16 bits of the field: `focus_base_` + FocusSteps.
  void FollowFocusCounter();

  RunParameters parameters_;
  SegmentRounding rounding_;
  PathPoint start_, last_;
  std::optional<SegmentPlanner> planner_;
  bool laser_on_ = false;
  std::unique_ptr<MachineState> state_;  // the run's own machine state
  std::unique_ptr<CountingRun> run_;
  double focus_base_ = 0;
  double focus_low_ = 0, focus_high_ = 0;  // the counter's extremes in the move being taken
  RunCount count_;
};

}  // namespace gm
