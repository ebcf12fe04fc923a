// The monotonic clock in nanoseconds, as the guard, the signal handlers, the guard link's thread,
// the interlock and the output files read it: clock_gettime is async-signal-safe, where
// std::chrono makes no such promise.
#pragma once

#include <time.h>

#include <cstdint>

namespace gm {

inline int64_t MonotonicClockNs() {
  struct timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace gm
