// girdlemark-path estimate: the delay passes and StepAxis calls of a whole marking run, counted
// before it is made, as the panel would make it with a parameter file from a start position.
#pragma once

#include "arguments.h"

namespace gm::path_tool {

extern const char kEstimateHelp[];

// Prints "passes N", "steps_rotation N", "steps_height N", "steps_focus N" and "seconds S";
// 0, or 1 after a message for a path the panel would refuse.
int Estimate(const Arguments& a);

}  // namespace gm::path_tool
