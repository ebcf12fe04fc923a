// The interleave of one segment, for the move that makes it and the count that foresees it: the
// axis with the most steps leads, the other two step with it every so many lead steps, and the
// corrections after the loop make up what they fell short of or overshot.
#pragma once

#include "core/loose.h"
#include "marking/segment_plan.h"

namespace gm {

// One axis of a segment: its total step count and direction.
struct AxisPlan {
  int axis = 0;  // 1 rotation, 2 height, 3 focus
  Loose count;
  int direction = 1;
};

struct Interleave {
  AxisPlan lead, second, third;
  // Lead steps per step of the second and third axis; 0 (no step in the loop) when either count
  // is 0.
  Loose interval2, interval3;
};

// The lead by the most steps; on a tie rotation wins over height and height over focus.
Interleave PlanInterleave(const SegmentSteps& steps);

}  // namespace gm
