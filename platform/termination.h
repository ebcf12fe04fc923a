// The termination signals SIGTERM, SIGINT, SIGHUP and SIGQUIT. The handler only records the signal
// and wakes the event loop through a pipe; the user-interface thread notices it at its next poll
// (a port call, a pass of Delay's wait loop, a yield, the event loop's wake-up). The first signal
// noticed holds the laser off at the port (ports.h) and asks the running operations to stop; a
// second one ends the process at once. A third, should the thread never poll again, takes the
// signal's default action.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace gm {

// Installs the handler for the four signals and makes the wake-up pipe (once per process).
void InstallTerminationHandlers();
// The four signals back to their default action, every record cleared (for tests).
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
extern std::atomic<int> signals_received;  // by the handler
extern int signals_seen;                   // by the polls
void Notice();
}  // namespace termination_detail

// Notices a signal recorded since the last poll; one relaxed load when there is none.
inline void PollTermination() {
  if (termination_detail::signals_received.load(std::memory_order_relaxed) !=
      termination_detail::signals_seen)
    termination_detail::Notice();
}
// At a yield, after the window's events: polls, and once a signal is noticed asks the running
// operations to stop again (an operation that started since cleared the request).
void PollTerminationAtYield();

// The first signal noticed, 0 while none is.
int TerminationSignal();
inline bool TerminationNoticed() {
  return termination_detail::signals_seen != 0;
}

// Writes begun before a signal are abandoned at it (ReplacementFile), except while the program
// closes: the position file of the close is written whatever comes.
void NoteProgramClosing();
bool ProgramClosing();

// "SIGTERM", "SIGINT", "SIGHUP", "SIGQUIT", else "signal N".
std::string SignalName(int signal);
// Milliseconds from the first signal to the first output byte the port took with the laser held
// off; negative while there was none.
double LaserOffMilliseconds();
// The line for the standard error stream at the end: which signals ended the program and how soon
// after the first the laser was held off at the port.
std::string TerminationReport();

}  // namespace gm
