// The check point: takes the request word's bits and the console's STOP, in the order the laser
// needs them: a signal first (it holds the laser off), then the guard link, then the STOP.
#include "ports/realtime_check.h"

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

}  // namespace

void RaiseRealtimeRequest(uint32_t bits) {
  realtime_detail::requests.fetch_or(bits, std::memory_order_release);
}

namespace realtime_detail {

void Take(CheckAt at) {
  if (g_taking) return;
  g_taking = true;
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
    GuardBeat();
    if (guard_detail::changes.load(std::memory_order_relaxed) != guard_detail::changes_seen)
      left |= kGuardLinkRequest;
  }
  // Before the events a STOP waits for the pass after them. A guard lost just now asks its STOP
  // here as well.
  if (at != CheckAt::BeforeEvents && ConsoleStopAsked()) {
    bits |= kConsoleStopRequest;
    status_block_detail::NoticeStop(at == CheckAt::AfterEvents);
  } else {
    bits &= ~static_cast<uint32_t>(kConsoleStopRequest);
  }
  if (left != 0) requests.fetch_or(left, std::memory_order_relaxed);
  if (bits != 0) g_last = {bits, at};
  g_taking = false;
}

}  // namespace realtime_detail

void RealtimeCheckAtYield(CheckAt at) {
  if (realtime_detail::requests.load(std::memory_order_relaxed) != 0 ||
      realtime_detail::ConsoleStopAsked())
    realtime_detail::Take(at);
  // Once a signal is noticed every yield asks again: an operation started in the events cleared
  // the request.
  if (at == CheckAt::AfterEvents) AskStopAfterTermination();
  realtime_detail::Beat();
}

RealtimeTaken LastRealtimeTaken() {
  return g_last;
}

void ResetRealtimeRequests() {
  realtime_detail::requests.store(0);
  g_taking = false;
  g_last = {};
}

}  // namespace gm
