// girdlemark-path estimate: the delay passes and StepAxis calls of a whole marking run, counted
// before it is made, as the panel would make it with a parameter file from a start position.
#pragma once

#include <string>

#include "arguments.h"
#include "marking/path_point.h"
#include "marking/run_count.h"
#include "marking/run_settings.h"
#include "parameter_items.h"

namespace gm::path_tool {

extern const char kEstimateHelp[];

// Prints "passes N", "steps_rotation N", "steps_height N", "steps_focus N" and "seconds S";
// 0, or 1 after a message for a path the panel would refuse.
int Estimate(const Arguments& a);

// The pieces of the command line estimate and check share; each raises UsageError for a value
// that cannot be used.
double PositiveNumber(const std::string& option, const std::string& text);
PathPoint StartPoint(const std::string& text);  // DEG,HEIGHT,FOCUS
// The parameters as the panel's machine state holds them after loading the file.
RunParameters RunParametersOf(const ParameterItems& items);
MarkingRunSettings RunSettingsOf(const Arguments& a);  // --segment-rounding, the travels
double PassTimeOf(const Arguments& a);                 // --pass-time
// The run's messages name the station's point file; here `path` is meant.
std::string ForFile(std::string message, const std::string& path);

}  // namespace gm::path_tool
