// The point files of the marking path: densify the imported path and close its loop, then turn
// every point into a polar record (radius, height, angle). Both stream record by record, so a
// path of any length runs in constant memory, and each replaces its output file only once it is
// complete (a failure leaves the previous file as it was).
#pragma once

#include <string>

#include "core/loose.h"
#include "pathdata/path_records.h"

namespace gm {

// Reads `abc1_path`, writes `abc3_path`: every point, the points inserted wherever neighbours are
// more than `max_point_gap` apart on one coordinate, and the first point again. Failures, in plain
// words naming the file and record: input missing or holding no point, a record that is not three
// numbers, MaxPointGap not a number, or rounding to 0 while a gap exceeds it (division by zero,
// 11, raised before anything is divided), a gap too large to count (overflow, 6).
void DensifyPath(const std::string& abc1_path, const std::string& abc3_path,
                 const Loose& max_point_gap);
// Reads `abc3_path`, writes `abc_path`: one polar record per point. Fails as DensifyPath does on
// missing, empty or malformed input.
void ConvertToPolar(const std::string& abc3_path, const std::string& abc_path);
// The same on the fixed paths, DensifyPath with MaxPointGap of the machine state.
void DensifyPath();
void ConvertToPolar();

// The polar record of one point: radius and height rounded to 2 decimals, the angle by the
// arctangent with 180 / 3.14 degrees per radian, 90 or 270 on the z axis, brought into 0 to 360.
PolarRecord ToPolar(const CartesianPoint& p);

}  // namespace gm
