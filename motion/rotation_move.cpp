// RotationMove: a change of degree as whole half-steps of the spindle and a direction.
#include "motion/rotation_move.h"

#include "core/machine_state.h"

namespace gm {

AxisMove RotationMove(const Loose& from_degree, const Loose& to_degree) {
  const MachineState& m = Machine();
  Loose change = to_degree - from_degree;
  AxisMove move;
  move.s = Round(change * m.StepsPerDegree);
  move.n = Round(Abs(change) * m.StepsPerDegree);
  // Up to 270 degrees the spindle turns directly, even when the other way is shorter; beyond
  // that it goes the other way round the 1600 half-steps of a turn.
  if (move.n > 270 * m.StepsPerDegree) {
    move.n = 360 * m.StepsPerDegree - move.n;
    move.s = move.s > 0 ? -move.n : move.n;
  }
  move.direction = move.s > 0 ? 0 : 1;
  return move;
}

}  // namespace gm
