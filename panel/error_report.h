// The end of the program: the error report for a run-time error that nothing handles, and the
// end of the process, which the unload handler and such an error both come to.
#pragma once

#include <functional>
#include <string>

#include "platform/runtime_error.h"

namespace gm {

// Whether a report is also shown in a message box (an operator is at the display). Off until the
// program turns it on; the report always goes to the standard error stream.
void SetErrorDialogs(bool on);
bool ErrorDialogs();
void ReportRuntimeError(const RuntimeError& error);

// Ends the process at once with `status`, open files flushed. Nothing that runs after this call
// is allowed to reach the machine: a running operation that yielded is not resumed. A failure
// noted with NoteFailure() turns status 0 into 1.
void EndProcess(int status);
void NoteFailure();
void ClearNotedFailure();
// Replaces the end of the process (for tests); an empty function restores it.
void SetProcessEndHook(std::function<void(int status)> hook);
// Back to the state of a new process: no dialogs, no failure noted, no end hook.
void ResetErrorReport();

// Runs an event handler of the window: a RuntimeError that escapes it ends the program with the
// error report and status 1, as for any failure that nothing handles, after one last latch with
// the laser bit at its off level.
void RunGuarded(const std::function<void()>& handler);

}  // namespace gm
