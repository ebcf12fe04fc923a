// The one real-time check point of the thread that drives the ports, and the request word it
// reads. Every look of a Delay's wait, every port call, every yield and every step of a long
// operation that neither waits nor yields (an item read, a record written) passes it: it beats
// the guard's heartbeat and takes what is asked of the thread, a termination or stopping signal,
// a change of the guard link, the console's STOP. While nothing is asked it costs two relaxed
// loads, a branch and the heartbeat's store.
#pragma once

#include <atomic>
#include <cstdint>

#include "ports/guard_link.h"
#include "status/status_block.h"

namespace gm {

// The request word: one bit for each thing that asks the thread to act at its next check point.
// The console's STOP comes from another process as a count in the shared status block; the check
// point reads that count beside the word and takes a new one as this bit.
enum RealtimeRequest : uint32_t {
  kSignalRequest = 1u << 0,       // a termination or stopping signal was caught (its handler)
  kGuardLinkRequest = 1u << 1,    // the guard ended, came back or cannot come (the link's thread)
  kConsoleStopRequest = 1u << 2,  // the console's STOP
};

// Sets `bits` in the request word; async-signal-safe, from any thread.
void RaiseRealtimeRequest(uint32_t bits);

// Where the thread passes the check point. A look: inside a Delay's wait, at a port call, at a
// step of a long operation. A yield passes it twice: before the window's events, where a signal
// or a guard change is taken (a STOP waits, so that it stays the yield's own, as an Esc typed
// there), and after them, where a STOP counts as that yield's Esc and the operations asked to
// stop by a signal are asked again (one that started in the events cleared the request).
enum class CheckAt { Look, BeforeEvents, AfterEvents };

namespace realtime_detail {
extern std::atomic<uint32_t> requests;
void Take(CheckAt at);
// While the check point takes the console's STOP: who asked it (kStopByConsole, kStopByGuard or
// both, when the guard was lost at that pass), for the actions that take it.
uint32_t StopTakenBy();
inline bool ConsoleStopAsked() {
  return status_block_detail::stop_requests->load(std::memory_order_relaxed) !=
         status_block_detail::stop_requests_seen;
}
}  // namespace realtime_detail

// The check point at a look.
inline void RealtimeCheck() {
  if (realtime_detail::requests.load(std::memory_order_relaxed) != 0 ||
      realtime_detail::ConsoleStopAsked())
    realtime_detail::Take(CheckAt::Look);
  GuardBeat();
}
// The check point at a yield, before or after its events.
void RealtimeCheckAtYield(CheckAt at);

// What the last check point that took a request took, and where (for tests): the bits, the
// console's STOP among them; 0 before any.
struct RealtimeTaken {
  uint32_t bits = 0;
  CheckAt at = CheckAt::Look;
};
RealtimeTaken LastRealtimeTaken();
// The word cleared, nothing taken yet (tests).
void ResetRealtimeRequests();

}  // namespace gm
