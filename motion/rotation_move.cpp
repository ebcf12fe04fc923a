// RotationMove: a change of degree as whole half-steps of the spindle and a direction.
#include "motion/rotation_move.h"

#include "core/machine_state.h"

namespace gm {

AxisMove RotationMove(const Loose& from_degree, const Loose& to_degree) {
  return RotationMove(from_degree, to_degree, Machine().StepsPerDegree);
}

AxisMove RotationMove(const Loose& from_degree, const Loose& to_degree,
                      const Loose& steps_per_degree, bool* other_way) {
  Loose change = to_degree - from_degree;
  AxisMove move;
  move.s = Round(change * steps_per_degree);
  move.n = Round(Abs(change) * steps_per_degree);
  // Up to 270 degrees the spindle turns directly, even when the other way is shorter; beyond
  // that it goes the other way round the 1600 half-steps of a turn.
  const bool turned = move.n > 270 * steps_per_degree;
  if (turned) {
    move.n = 360 * steps_per_degree - move.n;
    move.s = move.s > 0 ? -move.n : move.n;
  }
  if (other_way) *other_way = turned;
  move.direction = move.s > 0 ? 0 : 1;
  return move;
}

}  // namespace gm
