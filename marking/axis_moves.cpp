// Height and focus step counts of one segment.
#include "marking/axis_moves.h"

#include "core/machine_state.h"

namespace gm {

namespace {

// The signed count s and the magnitude n are rounded separately from the same product. From 100 to
// 40 at 0.5 steps per micron, s is -30, n is 30 and direction is 1.
AxisMove LinearMove(const Loose& from, const Loose& to, const Loose& steps_per_micron) {
  AxisMove move;
  move.s = Round((to - from) * steps_per_micron, 0);
  move.n = Round(Abs(to - from) * steps_per_micron, 0);
  // A move that rounds to zero steps also gets direction 1.
  move.direction = move.s > 0 ? 0 : 1;
  return move;
}

}  // namespace

AxisMove HeightMove(const PathPoint& from, const PathPoint& to) {
  return LinearMove(from.height, to.height, Machine().HeightStepsPerMicron);
}

AxisMove FocusMove(const PathPoint& from, const PathPoint& to) {
  return LinearMove(from.focus, to.focus, Machine().FocusStepsPerMicron);
}

}  // namespace gm
