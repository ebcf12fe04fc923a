// The termination signals: the async-signal-safe handler, the wake-up pipe and the notice on the
// user-interface thread.
#include "ports/termination.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <utility>

#include "files/replace_file.h"
#include "guard/monotonic_clock.h"
#include "ports/laser_hold.h"
#include "ports/ports.h"
#include "ports/realtime_check.h"
#include "ports/stop_state.h"
#include "ports/trace.h"

namespace gm {

namespace termination_detail {
std::atomic<int> signals_received{0};
int signals_seen = 0;
}  // namespace termination_detail

namespace {

using termination_detail::signals_received;
using termination_detail::signals_seen;

static_assert(std::atomic<int>::is_always_lock_free, "the handler needs lock-free atomics");
static_assert(std::atomic<int64_t>::is_always_lock_free, "the handler needs lock-free atomics");

// Each ends the panel in order, as SIGTERM does.
constexpr int kEndingSignals[] = {SIGTERM, SIGINT,  SIGHUP,    SIGQUIT, SIGUSR1,
                                  SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};
// Each stops the panel once the laser is held off and no operation runs.
constexpr int kStoppingSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};
// A write error instead of a death.
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};

// What the handlers recorded and what the user-interface thread made of it. Constant-initialised:
// a handler may run before any static constructor.
struct TerminationState {
  // Written by the handlers only. The signal numbers and counts are set before the count of every
  // signal that tells the polls of them.
  std::atomic<int> first_signal{0};
  std::atomic<int> second_signal{0};
  std::atomic<int> endings{0};
  std::atomic<int> stop_signal{0};
  std::atomic<int> stops{0};
  std::atomic<int64_t> signal_ns{0};
  // Opened once; it stays open across a reset, for a handler may write to it at any time.
  int wake_pipe[2] = {-1, -1};

  // The user-interface thread's.
  bool noticing = false;
  bool ending_now = false;
  bool closing = false;
  int stops_seen = 0;
  bool stop_owed = false;

  // Everything but the pipe back to its start, the atomics one by one.
  void Reset() {
    first_signal.store(0);
    second_signal.store(0);
    endings.store(0);
    stop_signal.store(0);
    stops.store(0);
    signal_ns.store(0);
    noticing = false;
    ending_now = false;
    closing = false;
    stops_seen = 0;
    stop_owed = false;
  }
};
TerminationState g_termination;

// Set by the program; holds functions, so it is not part of the constant-initialised state.
TerminationActions g_actions;

// A signal asks the running operations to stop; the stop state names it. The stop asked of the
// loops that step stays the console's: a signal ends them at their yields, through StopRequested.
void AskOperationsToStop() {
  stop_state_detail::Ask(kStopBySignal, false);
  if (g_actions.stop_operations) g_actions.stop_operations();
}

template <size_t N>
void SetDisposition(const int (&signals)[N], void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (int s : kEndingSignals) sigaddset(&action.sa_mask, s);
  for (int s : kStoppingSignals) sigaddset(&action.sa_mask, s);
  action.sa_flags = SA_RESTART;  // reads, writes and syncs of the thread that got it go on
  for (int s : signals) ::sigaction(s, &action, nullptr);
}

// Only async-signal-safe calls below: atomics, clock_gettime, sigaction, write.
void Wake() {
  signals_received.fetch_add(1, std::memory_order_release);
  RaiseRealtimeRequest(kSignalRequest);
  if (g_termination.wake_pipe[1] >= 0) {
    const char byte = 1;
    ssize_t ignored =
        ::write(g_termination.wake_pipe[1], &byte, 1);  // a full pipe is awake already
    (void)ignored;
  }
}

void OnTerminationSignal(int signal) {
  const int saved_errno = errno;
  int none = 0;
  if (g_termination.first_signal.compare_exchange_strong(none, signal)) {
    g_termination.signal_ns.store(MonotonicClockNs());
  } else {
    none = 0;
    g_termination.second_signal.compare_exchange_strong(none, signal);
    // Should the thread never poll again, the next signal ends the process by its default action.
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    for (int s : kEndingSignals) ::sigaction(s, &fallback, nullptr);
  }
  g_termination.endings.fetch_add(1, std::memory_order_release);
  Wake();
  errno = saved_errno;
}

void OnStoppingSignal(int signal) {
  const int saved_errno = errno;
  g_termination.stop_signal.store(signal);
  g_termination.stops.fetch_add(1, std::memory_order_release);
  Wake();
  errno = saved_errno;
}

}  // namespace

void InstallTerminationHandlers() {
  if (g_termination.wake_pipe[0] < 0 &&
      ::pipe2(g_termination.wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_termination.wake_pipe[0] = g_termination.wake_pipe[1] = -1;
  }
  SetDisposition(kEndingSignals, OnTerminationSignal);
  SetDisposition(kStoppingSignals, OnStoppingSignal);
  SetDisposition(kIgnoredSignals, SIG_IGN);
}

void ResetTermination() {
  SetDisposition(kEndingSignals, SIG_DFL);
  SetDisposition(kStoppingSignals, SIG_DFL);
  SetDisposition(kIgnoredSignals, SIG_DFL);
  DrainTerminationWake();
  signals_received.store(0);
  realtime_detail::requests.fetch_and(~static_cast<uint32_t>(kSignalRequest));
  signals_seen = 0;
  ResetStopState();
  g_termination.Reset();
  g_actions = {};
}

int TerminationWakeFd() {
  return g_termination.wake_pipe[0];
}

void DrainTerminationWake() {
  if (g_termination.wake_pipe[0] < 0) return;
  char bytes[64];
  while (::read(g_termination.wake_pipe[0], bytes, sizeof bytes) > 0) {
  }
}

void SetTerminationActions(TerminationActions actions) {
  g_actions = std::move(actions);
}

namespace termination_detail {

void Notice() {
  // The hold-off's own port writes come back here; they notice nothing new.
  if (g_termination.noticing) return;
  g_termination.noticing = true;
  signals_seen = signals_received.load(std::memory_order_acquire);
  const int endings = g_termination.endings.load(std::memory_order_acquire);
  const int stops = g_termination.stops.load(std::memory_order_acquire);
  // The trace takes the signal's line into memory only: nothing waits on it before the laser is
  // off at the port. The hold-off's re-latch releases it (at the end of the latch sequence in
  // progress, when one is); the standard error stream comes after.
  if (!TerminationNoticed() && endings > 0) {
    stop_state_detail::NoteEnding();
    const int signal = g_termination.first_signal.load();
    HoldTraceWrites();
    TraceLine("signal " + std::to_string(signal));
    HoldLaserOff();
    if (!LaserReLatchOwed()) ReleaseTraceWrites();
    std::fprintf(stderr,
                 "girdlemark: %s: the laser is held off; the panel closes once the operation in "
                 "progress has stopped\n",
                 SignalName(signal).c_str());
    AskOperationsToStop();
  }
  if (endings > 1 && !g_termination.ending_now) {
    g_termination.ending_now = true;
    const int signal = g_termination.second_signal.load();
    HoldTraceWrites();
    TraceLine("signal " + std::to_string(signal));
    // The latch sequence in progress will not go on: the re-latch owed to the hold-off goes now.
    CompleteLaserHoldOff();
    ReleaseTraceWrites();
    std::fprintf(stderr, "girdlemark: %s again: ending at once\n", SignalName(signal).c_str());
    if (g_actions.end_now) g_actions.end_now(128 + signal);
  }
  if (stops != g_termination.stops_seen) {
    g_termination.stops_seen = stops;
    const int signal = g_termination.stop_signal.load();
    HoldTraceWrites();
    TraceLine("signal " + std::to_string(signal));
    HoldLaserOff();
    if (!LaserReLatchOwed()) ReleaseTraceWrites();
    if (!TerminationNoticed()) {
      g_termination.stop_owed = true;
      std::fprintf(stderr,
                   "girdlemark: %s: the laser is held off until the program is started again; "
                   "the panel stops once the operation in progress has stopped\n",
                   SignalName(signal).c_str());
      AskOperationsToStop();
    }
  }
  g_termination.noticing = false;
}

}  // namespace termination_detail

void AskStopAfterTermination() {
  if (!TerminationNoticed()) return;
  // An operation that began since the notice forgot the signal's ask: it is asked again.
  if (!(CurrentStop().by & kStopBySignal)) stop_state_detail::Ask(kStopBySignal, false);
  if (g_actions.stop_operations) g_actions.stop_operations();
}

int TerminationSignal() {
  return TerminationNoticed() ? g_termination.first_signal.load() : 0;
}

bool TakeOwedStop() {
  PollTermination();
  const bool owed = g_termination.stop_owed && !TerminationNoticed();
  g_termination.stop_owed = false;
  return owed;
}

void StopForSignal() {
  std::fflush(nullptr);  // the trace shows the laser off while the process stands
  // SIGSTOP, not the signal's own default action: that one is discarded in a process group that
  // no shell controls, and the panel must not go on as if it had stopped.
  ::raise(SIGSTOP);  // returns once continued
  std::fprintf(stderr,
               "girdlemark: continued: the laser stays held off until the program is "
               "started again\n");
}

void NoteProgramClosing() {
  g_termination.closing = true;
}
bool ProgramClosing() {
  return g_termination.closing;
}

std::string SignalName(int signal) {
  static constexpr struct {
    int number;
    const char* name;
  } kNames[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"},       {SIGHUP, "SIGHUP"},
                {SIGQUIT, "SIGQUIT"}, {SIGUSR1, "SIGUSR1"},     {SIGUSR2, "SIGUSR2"},
                {SIGALRM, "SIGALRM"}, {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"},
                {SIGXCPU, "SIGXCPU"}, {SIGTSTP, "SIGTSTP"},     {SIGTTIN, "SIGTTIN"},
                {SIGTTOU, "SIGTTOU"}};
  for (const auto& entry : kNames)
    if (entry.number == signal) return entry.name;
  return "signal " + std::to_string(signal);
}

double LaserOffMilliseconds() {
  const int64_t off = LaserHeldOffAtNs();
  const int64_t signal = g_termination.signal_ns.load();
  if (off == 0 || signal == 0) return -1;
  return static_cast<double>(off - signal) / 1e6;
}

namespace {
// A write that polls passes the check point: a long run of writes (the conversion's point files)
// beats the guard's heartbeat and takes a signal at once.
bool NoticedForWrites(bool poll) {
  if (poll) RealtimeCheck();
  return TerminationNoticed();
}
// The safe file writes stand below the signal handling: they learn of an ending signal here, told
// before main wherever this handling is part of the program.
[[maybe_unused]] const bool g_writes_told =
    (SetWriteSignals({NoticedForWrites, ProgramClosing}), true);
}  // namespace

std::string TerminationReport() {
  const int signal = TerminationSignal();
  if (signal == 0) return {};
  std::string report = "ended by " + SignalName(signal);
  if (g_termination.ending_now)
    report = "ended at once by " + SignalName(g_termination.second_signal.load()) + " after " +
             SignalName(signal);
  const double ms = LaserOffMilliseconds();
  if (ms < 0) return report + "; no output byte had been latched, none was held off";
  char figure[32];
  std::snprintf(figure, sizeof figure, "%.3f", ms);
  return report + "; the laser was held off at the port " + figure + " ms after " +
         SignalName(signal);
}

}  // namespace gm
