// Degrees of one turn and the unrolled lines of the girdle.
#include "pathdata/girdle_geometry.h"

#include <cmath>

namespace gm {

GirdlePoint AsGirdlePoint(const PolarRecord& record) {
  return {record.angle, record.height, record.radius};
}

double NormalisedDegree(double degree) {
  double d = std::fmod(degree, 360.0);
  if (d < 0) d += 360.0;
  // A hair below 0 comes out as 360 after the turn is added.
  if (d >= 360.0) d -= 360.0;
  return d;
}

double EdgeTurn(double from, double to) {
  double jump = to - from;
  if (std::fabs(jump) > 180) return jump > 0 ? -360 : 360;
  return 0;
}

void GirdleLines::Add(GirdlePoint p) {
  p.degree = NormalisedDegree(p.degree);
  if (!pen_down || lines.empty() || lines.back().empty()) {
    lines.emplace_back();
    lines.back().push_back(p);
    pen_down = true;
    return;
  }
  GirdlePoint last = lines.back().back();
  double turn = EdgeTurn(last.degree, p.degree);
  if (turn != 0) {
    // Carry the line past the edge, and start the next one before the other edge.
    GirdlePoint beyond = p;
    beyond.degree += turn;
    lines.back().push_back(beyond);
    GirdlePoint before = last;
    before.degree -= turn;
    lines.emplace_back();
    lines.back().push_back(before);
  }
  lines.back().push_back(p);
}

size_t GirdleLines::points() const {
  size_t n = 0;
  for (const auto& line : lines) n += line.size();
  return n;
}

}  // namespace gm
