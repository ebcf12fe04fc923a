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

AxisMove RotationMove(const Loose& from_degree, const Loose& to_degree);

}  // namespace gm
