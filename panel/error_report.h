// The end of the program: the error report for a run-time error that nothing handles, the end of
// the process, which the unload handler and such an error both come to, and the end by a
// termination signal, which closes the panel as the operator does once no handler runs.
#pragma once

#include <functional>
#include <string>

#include "files/runtime_error.h"

namespace gm {

// Whether a report is also shown in a message box (an operator is at the display). Off until the
// program turns it on; the report always goes to the standard error stream.
void SetErrorDialogs(bool on);
// After a termination signal there is no message box: nobody is to click it while the program
// ends. `advice`, when given, is a second line of the report: what to do about it.
// The box closes at a termination signal, so that the program goes on ending.
void ReportRuntimeError(const RuntimeError& error, const std::string& advice = {});
// A start refused (another panel holds the folder or the port, a lock that cannot be taken):
// "girdlemark: " and `words` on the standard error stream, and the words in a message box as a
// report is shown.
void ReportStartRefusal(const std::string& words);

// Ends the process at once with `status`, open files flushed and the files still being written
// removed. Nothing that runs after this call is allowed to reach the machine: a running operation
// that yielded is not resumed. After a termination signal status 0 becomes 128 + its number (and
// the standard error stream says how soon the laser was held off); otherwise a failure noted
// with NoteFailure(), or an output file that was cut (line_output.h), turns status 0 into 1.
void EndProcess(int status);
void NoteFailure();
// Replaces the end of the process (for tests); an empty function restores it.
void SetProcessEndHook(std::function<void(int status)> hook);
// Back to the state of a new process: no dialogs, no failure noted, no end hook, not serving.
void ResetErrorReport();

// Runs an event handler of the window: a RuntimeError that escapes it ends the program with the
// error report and status 1, as for any failure that nothing handles, after one last latch with
// the laser bit at its off level. When the outermost handler returns after a termination signal,
// the program ends (EndIfTerminated).
void RunGuarded(const std::function<void()>& handler);

// The window's unload handler, then the end of the process: status 0, or 1 with the error report
// when the unload fails. Runs once.
void UnloadAndEnd();

// Termination signals end the program the way the operator's close does: installs the handlers
// and connects them to the machine (startup.h), a second signal ending the process at once.
void HandleTerminationSignals();
// Start-up is done: from now on a termination signal ends the program (at once when one came
// during start-up).
void BeginServing();
// After a termination signal, once start-up is done and no handler runs: the unload, then the
// end; after a stopping signal, the stop. Otherwise nothing (the outermost handler calls it again
// as it returns).
void EndIfTerminated();

}  // namespace gm
