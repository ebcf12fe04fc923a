// Steady steps: the calling thread (the one that drives the ports and paces them by busy waits)
// at a real-time priority, the process's memory locked and the thread on a core of its own, as
// far as this system permits.
#pragma once

#include <string>
#include <vector>

namespace gm {

// The priority of the port thread under SCHED_FIFO: below the kernel's threaded interrupt
// handlers (50), so that a device served on the same core still gets its turn.
constexpr int kPortThreadPriority = 40;

struct RealtimeOutcome {
  bool memory_locked = false;
  bool real_time_priority = false;
  int core = -1;  // the core the thread has to itself, -1 when it has none
  // What could not be done, or will not hold, and why: one line each, for the caller to say once.
  std::vector<std::string> notes;
};

// Locks every page of the process now and to come (mlockall) and touches some stack, moves the
// calling thread onto the last core it may use and every other thread of the process off it, and
// gives the calling thread SCHED_FIFO at kPortThreadPriority. Each part that is refused is
// skipped with its reason; the rest still happens. The kernel's limit on real-time threads that
// never sleep (they are stopped for a while in every period) is noted when it applies. Threads
// started later by the calling thread start at the normal priority (the priority is reset for them)
// but on its core: start them before, or from another thread.
RealtimeOutcome EnterRealtime();

}  // namespace gm
