// The point files of the marking path: densify the imported path and close its loop, then turn
// every point into a polar record (radius, height, angle).
#pragma once

#include <string>

#include "core/loose.h"

namespace gm {

void DensifyPath(const std::string& abc1_path, const std::string& abc3_path,
                 const Loose& max_point_gap);
void ConvertToPolar(const std::string& abc3_path, const std::string& abc_path);
// The same on the fixed paths, DensifyPath with MaxPointGap of the machine state.
void DensifyPath();
void ConvertToPolar();

}  // namespace gm
