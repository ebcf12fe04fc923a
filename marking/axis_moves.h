// The whole-step moves of the height and focus axes between two path points. Every segment is
// rounded by itself (ties to even); nothing lost or gained by rounding is carried on.
#pragma once

#include "marking/segment_motion.h"
#include "motion/rotation_move.h"

namespace gm {

// s = (to - from) x HeightStepsPerMicron, n = |to - from| x HeightStepsPerMicron, each rounded;
// direction 0 when s > 0, else 1.
AxisMove HeightMove(const PathPoint& from, const PathPoint& to);
// The same with FocusStepsPerMicron.
AxisMove FocusMove(const PathPoint& from, const PathPoint& to);

}  // namespace gm
