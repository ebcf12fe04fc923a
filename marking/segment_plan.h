// The step counts of the marking run's moves, written once for the run, the check before it and
// the count of its passes: the literal per-move arithmetic, and the planner that gives every
// segment of the path its counts in either rounding mode.
#pragma once

#include <string>

#include "core/loose.h"
#include "marking/path_point.h"
#include "motion/rotation_move.h"

namespace gm {

enum class SegmentRounding {
  PerSegment,  // every segment rounded by itself; the remainders are lost
  Carried,     // each axis follows the planned position from the first record on
};

// "per-segment" or "carried" into *rounding; false for any other text.
bool ParseSegmentRounding(const std::string& text, SegmentRounding* rounding);

// Half-steps per degree of the spindle and per micron of height and focus.
struct StepScales {
  Loose per_degree;
  Loose height_per_micron;
  Loose focus_per_micron;
};
StepScales StepScalesOfMachine();

// The signed counts of one move on the three axes.
struct SegmentSteps {
  AxisMove rotation;
  AxisMove height;
  AxisMove focus;
};

// One move rounded by itself: RotationMove for the spindle, and for height and focus
// s = (to - from) x scale and n = |to - from| x scale, each rounded half to even. The
// positioning on the first record always moves so.
SegmentSteps LiteralSteps(const PathPoint& from, const PathPoint& to, const StepScales& scales);

// The segments of a path from its first record on, one record at a time.
class SegmentPlanner {
 public:
  SegmentPlanner(SegmentRounding rounding, const PathPoint& first);

  // The steps from the record before to `record`. Carried: each axis goes to its planned
  // position from the first record, rounded half to even, so that it stands within half a step
  // of every record; the spindle's planned turn is the record-to-record degree difference, taken
  // the other way round the turn where the 270-degree rule of RotationMove turns it so.
  SegmentSteps Next(const PathPoint& record, const StepScales& scales);

 private:
  SegmentRounding rounding_;
  PathPoint first_;
  PathPoint previous_;
  Loose turns_ = 0;  // whole turns added to the degree by the segments taken the other way
  // Half-steps from the first record where each axis stands after the last segment.
  Loose rotation_at_ = 0, height_at_ = 0, focus_at_ = 0;
};

}  // namespace gm
