// A marking run's progress as the console words it: "25 of 100 (25 %)", "0:10", the time
// left "about 0:30" (the passes still to come from the record reached, at the pass time), and the
// summary of a run that ended, "100 of 100 in 0:10".
#pragma once

#include <chrono>
#include <string>

#include "marking/marking_progress.h"

namespace gm {

struct ProgressText {
  std::string record;
  std::string elapsed;
  std::string left;  // empty until the first record is reached, or with no count
};
ProgressText DescribeProgress(const MarkingProgress& progress,
                              std::chrono::steady_clock::time_point now);
// The records reached of the total and the time the run took, ending at `now`.
std::string DescribeEndedRun(const MarkingProgress& progress,
                             std::chrono::steady_clock::time_point now);
// "0:07", "12:34", "1:02:03"; negative counts as 0.
std::string FormatDuration(double seconds);

}  // namespace gm
