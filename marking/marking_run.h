// RunMarking: the automatic marking pass over the polar point file "c:\tesk3d\abc.txt".
#pragma once

#include <string>

namespace gm {

void RunMarking();

// What kept the last RunMarking from marking its whole path (a point file that is missing,
// unreadable, empty or holds a bad record), in the plain words it left in Label7; empty when the
// run ended normally or by a stop request.
const std::string& MarkingRunProblem();
// Back to the state of a new process: no problem kept, no run in progress, the run's settings
// (rounding, travel) at their defaults.
void ResetMarkingRunState();

}  // namespace gm
