// The check point: takes the request word's bits and the console's STOP, in the order the laser
// needs them: a signal first (it holds the laser off), then the guard link, then the STOP.
#include "ports/realtime_check.h"

#include <exception>

#include "ports/stop_state.h"
#include "ports/termination.h"

namespace gm {

namespace realtime_detail {
std::atomic<uint32_t> requests{0};
}  // namespace realtime_detail

namespace {

static_assert(std::atomic<uint32_t>::is_always_lock_free, "the handlers need a lock-free word");

// What a request sets off writes ports and files, which pass the check point again: those
// inner passes only beat, and what came meanwhile stays in the word for the next pass.
bool g_taking = false;
RealtimeTaken g_last;
uint32_t g_stop_by = 0;

// Marks the take under way for its length, however it ends: an action that raises (a port or a
// file write failing) must not leave every later check point taking nothing. When one raises,
// the sources whose counts were not all taken go back into the word for the next pass.
class TakingScope {
 public:
  TakingScope() : unwinding_at_(std::uncaught_exceptions()) { g_taking = true; }
  ~TakingScope() {
    g_taking = false;
    g_stop_by = 0;
    if (std::uncaught_exceptions() <= unwinding_at_) return;
    uint32_t left = 0;
    if (termination_detail::signals_received.load(std::memory_order_relaxed) !=
        termination_detail::signals_seen)
      left |= kSignalRequest;
    if (guard_detail::changes.load(std::memory_order_relaxed) != guard_detail::changes_seen ||
        guard_detail::stop_owed)
      left |= kGuardLinkRequest;
    if (left != 0) realtime_detail::requests.fetch_or(left, std::memory_order_relaxed);
  }
  TakingScope(const TakingScope&) = delete;
  TakingScope& operator=(const TakingScope&) = delete;

 private:
  const int unwinding_at_;
};

}  // namespace

void RaiseRealtimeRequest(uint32_t bits) {
  realtime_detail::requests.fetch_or(bits, std::memory_order_release);
}

namespace realtime_detail {

void Take(CheckAt at) {
  if (g_taking) return;
  const TakingScope taking;
  uint32_t bits = requests.exchange(0, std::memory_order_acquire);
  // Each source keeps its own count of what it asked and what was taken; a bit whose take was
  // put off (a notice already under way, a count's virtual run) goes back into the word.
  uint32_t left = 0;
  if (bits & kSignalRequest) {
    PollTermination();
    if (termination_detail::signals_received.load(std::memory_order_relaxed) !=
        termination_detail::signals_seen)
      left |= kSignalRequest;
  }
  if (bits & kGuardLinkRequest) {
    TakeGuardLinkChange();
    if (guard_detail::changes.load(std::memory_order_relaxed) != guard_detail::changes_seen)
      left |= kGuardLinkRequest;
  }
  // Before the events a STOP waits for the pass after them. A guard lost just now asks its STOP
  // here as well, beside the console's: the stop names each that asked.
  const bool console = ConsoleStopAsked();
  const bool guard = guard_detail::stop_owed;
  if (at != CheckAt::BeforeEvents && (console || guard)) {
    bits |= kConsoleStopRequest;
    guard_detail::stop_owed = false;
    g_stop_by = (guard ? kStopByGuard : 0u) | (console ? kStopByConsole : 0u);
    status_block_detail::NoticeStop(at == CheckAt::AfterEvents);
  } else if (guard) {
    left |= kGuardLinkRequest;  // the guard's STOP waits in the word, as the console's count does
  }
  if (left != 0) requests.fetch_or(left, std::memory_order_relaxed);
  if (bits != 0) g_last = {bits, at};
}

uint32_t StopTakenBy() {
  return g_stop_by;
}

}  // namespace realtime_detail

void RealtimeCheckAtYield(CheckAt at) {
  if (realtime_detail::requests.load(std::memory_order_relaxed) != 0 ||
      realtime_detail::ConsoleStopAsked())
    realtime_detail::Take(at);
  // Once a signal is noticed every yield asks again: an operation started in the events cleared
  // the request.
  if (at == CheckAt::AfterEvents) AskStopAfterTermination();
  GuardBeat();
}

RealtimeTaken LastRealtimeTaken() {
  return g_last;
}

void ResetRealtimeRequests() {
  realtime_detail::requests.store(0);
  g_taking = false;
  g_last = {};
  g_stop_by = 0;
  guard_detail::stop_owed = false;
}

}  // namespace gm
