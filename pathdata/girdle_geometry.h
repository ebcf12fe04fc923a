// The girdle as the pictures of the marking path see it: a place on it in the machine's units,
// degrees brought into one turn, and lines unrolled around it (degrees 0 to 360 across).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pathdata/path_records.h"

namespace gm {

// A place on the girdle in the machine's own units: degrees of axis 1, microns of axes 2 and 3.
struct GirdlePoint {
  double degree = 0;
  double height = 0;
  double focus = 0;
};

// A polar record as a place on the girdle: its radius is where the focus axis stands (before
// FocusAdjust).
GirdlePoint AsGirdlePoint(const PolarRecord& record);

// A degree brought into 0 up to (not including) 360.
double NormalisedDegree(double degree);

// Between two degrees of one turn (0 up to 360) the shorter way may cross 0/360: then the whole
// turn (+360 or -360) that puts `to` beside `from` on the far side of the edge, else 0.
double EdgeTurn(double from, double to);

// Lines drawn on the unrolled girdle. Degrees are taken modulo 360; a line that crosses 0/360 is
// continued past the edge on both sides (the plot clips it), and a lifted pen starts a new line.
struct GirdleLines {
  std::vector<std::vector<GirdlePoint>> lines;
  bool pen_down = false;
  uint64_t generation = 0;  // counts the clearings: lines drawn before are gone

  void Add(GirdlePoint p);
  void Lift() { pen_down = false; }
  void Clear() {
    lines.clear();
    pen_down = false;
    ++generation;
  }
  size_t points() const;
};

}  // namespace gm
