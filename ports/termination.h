// The signals that would end or stop the panel. The ending ones (SIGTERM, SIGINT, SIGHUP, SIGQUIT,
// SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU) and the stopping ones (SIGTSTP,
// SIGTTIN, SIGTTOU) are caught; SIGPIPE and SIGXFSZ are ignored, so that a closed pipe or a full
// file size gives a write error, not a death. The handler only records the signal and wakes the
// event loop through a pipe and raises the signal's bit of the request word (realtime_check.h);
// the user-interface thread notices it at its next check point (a port call, a look of a Delay's
// wait, a yield, a step of a long operation) or at the event loop's wake-up.
//
// The first ending signal noticed holds the laser off at the port (ports.h), then says so, and
// asks the running operations to stop; the panel then closes. A second one ends the process at
// once. A third, should the thread never poll again, takes the signal's default action.
// A stopping signal holds the laser off for the rest of the process and asks the running
// operations to stop; once none runs, the process stops (as by SIGSTOP), and goes on serving,
// the laser held off, when continued. The fatal signals (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT, SIGSYS) keep their default action: the guard process (guard.h) latches the
// laser off.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "ports/stop_state.h"

namespace gm {

// Installs the handlers and makes the wake-up pipe (once per process).
void InstallTerminationHandlers();
// The signals back to their default action, every record cleared (for tests).
void ResetTermination();

// The wake-up pipe's read end: readable after each signal, until drained.
int TerminationWakeFd();
void DrainTerminationWake();

struct TerminationActions {
  // At the notice and at every yield after it: the running operations are asked to stop.
  std::function<void()> stop_operations;
  // At the notice of a second signal: the process ends with `status` (128 + its number).
  std::function<void(int status)> end_now;
};
void SetTerminationActions(TerminationActions actions);

namespace termination_detail {
extern std::atomic<int> signals_received;  // by the handlers: every signal caught
extern int signals_seen;                   // by the polls
void Notice();
}  // namespace termination_detail

// Notices a signal recorded since the last poll; one relaxed load when there is none. The check
// point takes signals through here; so do the places outside any operation that only ask
// whether the program is ending (an error box, the event loop's wake-up).
inline void PollTermination() {
  if (termination_detail::signals_received.load(std::memory_order_relaxed) !=
      termination_detail::signals_seen)
    termination_detail::Notice();
}
// At a yield, after the window's events: once a signal is noticed, asks the running operations to
// stop again (an operation that started since cleared the request).
void AskStopAfterTermination();

// The first ending signal noticed, 0 while none is.
int TerminationSignal();
// An ending signal was noticed (the stop state keeps it).
inline bool TerminationNoticed() {
  return CurrentStop().ending;
}

// A stopping signal was noticed and the process has not stopped for it yet: true once per
// signal. The caller stops the process (StopForSignal) once no operation runs.
bool TakeOwedStop();
// Stops the process (SIGSTOP); returns when continued.
void StopForSignal();

// Writes begun before a signal are abandoned at it (ReplacementFile), except while the program
// closes: the position file of the close is written whatever comes.
void NoteProgramClosing();
bool ProgramClosing();

// "SIGTERM", "SIGUSR1", ... for the signals handled here, else "signal N".
std::string SignalName(int signal);
// Milliseconds from the first signal to the first output byte the port took with the laser held
// off; negative while there was none.
double LaserOffMilliseconds();
// The line for the standard error stream at the end: which signals ended the program and how soon
// after the first the laser was held off at the port.
std::string TerminationReport();

}  // namespace gm
