// RotationMove turns a change of degree into a signed count of half-steps of axis 1, turning the
// other way only beyond 270 degrees.
#pragma once

#include "core/loose.h"

namespace gm {

struct AxisMove {
  Loose s;        // signed step count
  Loose n;        // step count, 0 or more
  int direction;  // 0 when s > 0, else 1
};

// With the machine's StepsPerDegree.
AxisMove RotationMove(const Loose& from_degree, const Loose& to_degree);
// With the scale given; *other_way, when asked for, tells whether the spindle goes the other way
// round the turn (beyond 270 degrees).
AxisMove RotationMove(const Loose& from_degree, const Loose& to_degree,
                      const Loose& steps_per_degree, bool* other_way = nullptr);

}  // namespace gm
