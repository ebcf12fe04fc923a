// The busy-wait count-down, paced by the monotonic clock, and the pass-time setting.
#include "motion/delay.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/runtime_error.h"
#include "platform/trace.h"

namespace gm {

namespace {

// Volatile so that the compiler keeps every pass of the loop: the pass is the system's unit of
// time, and a loop it could fold away would change the pacing of every step.
volatile uint64_t g_passes = 0;
double g_pass_time_ns = kDefaultPassTimeNs;

// Passes counted down between two looks at the clock: a few microseconds, so that the clock
// reads cost little against the count-down and a long wait still looks at the clock often.
constexpr int32_t kPassesPerLook = 8192;

// Called at every clock read of a wait and after every stretch of kPassesPerLook passes of a
// free-running one, so at most a few microseconds apart inside any Delay. The one place where a
// wait can notice a request of the process (a flag set by a signal handler); keep it to a load
// and a branch.
inline void AtDelayLook() {}

int64_t ClockNs() {
  AtDelayLook();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void WaitUntil(int64_t due_ns) {
  while (ClockNs() < due_ns) {
  }
}

// One stretch of the count-down: at most kPassesPerLook passes, ending early at t = -1. The loop
// is the count-down itself (while t >= 0: t := t - 1) with a nearer bound.
void CountDownStretch(volatile int32_t& t) {
  const int32_t stop = t >= kPassesPerLook ? t - kPassesPerLook : -1;
  while (t > stop) t = t - 1;
}

// How much later than its due time a wait returns on average: the clock read that starts it
// has begun before it takes its time, the one that ends it falls anywhere after the due time,
// and both must finish. Taken off the end of every paced Delay, so that a short Delay lasts
// what it is set to; measured once, on waits of a microsecond.
int64_t EndLateness() {
  static const int64_t lateness = [] {
    constexpr int64_t kWaitNs = 1000;
    constexpr int kWaitsPerRun = 64;
    std::vector<int64_t> late;
    for (int run = 0; run < 7; ++run) {
      const int64_t begin = ClockNs();
      for (int i = 0; i < kWaitsPerRun; ++i) WaitUntil(ClockNs() + kWaitNs);
      const int64_t elapsed = ClockNs() - begin;
      late.push_back((elapsed - kWaitNs * kWaitsPerRun) / kWaitsPerRun);
    }
    std::nth_element(late.begin(), late.begin() + 3, late.end());
    return std::clamp<int64_t>(late[3], 0, kWaitNs / 2);
  }();
  return lateness;
}

// The count-down paced by the clock: after every stretch it waits until the clock has caught up
// with the passes made. Waits shorter than the lateness of a clock read are left to the
// count-down alone, which comes closer to them than a clock read could.
void CountDownPaced(volatile int32_t& t, double pass_ns) {
  const int64_t passes = static_cast<int64_t>(t) + 1;
  const double length_ns = static_cast<double>(passes) * pass_ns;
  if (length_ns <= static_cast<double>(EndLateness())) {
    while (t >= 0) CountDownStretch(t);
    return;
  }
  const int64_t start = ClockNs();
  const int64_t first = t;
  while (t >= 0) {
    CountDownStretch(t);
    const double made = static_cast<double>(first - t);
    int64_t due = start + std::llround(made * pass_ns);
    if (t < 0) due -= EndLateness();
    WaitUntil(due);
  }
}

void CountDownFree(volatile int32_t& t) {
  while (t >= 0) {
    CountDownStretch(t);
    AtDelayLook();
  }
}

}  // namespace

void SetPassTime(double nanoseconds) {
  g_pass_time_ns = nanoseconds;
}

double PassTime() {
  return g_pass_time_ns;
}

bool ParsePassTime(const std::string& text, double* nanoseconds) {
  if (text == "raw") {
    *nanoseconds = 0;
    return true;
  }
  // Plain decimals only: no sign, exponent, hex or inf that strtod would take as well.
  if (text.find_first_not_of("0123456789.") != std::string::npos) return false;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !(value > 0) || value > kLongestPassTimeNs) return false;
  *nanoseconds = value;
  return true;
}

double MeasureBarePassTime() {
  constexpr int32_t kPasses = 100000;
  double fastest = 0;
  for (int run = 0; run < 9; ++run) {
    volatile int32_t t = kPasses - 1;
    const int64_t begin = ClockNs();
    while (t >= 0) CountDownStretch(t);
    const double per_pass = static_cast<double>(ClockNs() - begin) / kPasses;
    if (run == 0 || per_pass < fastest) fastest = per_pass;
  }
  return fastest;
}

void Delay(int32_t n) {
  int64_t product = static_cast<int64_t>(n) * 1000;
  if (product > INT32_MAX || product < INT32_MIN) throw RuntimeError(ErrorCode::Overflow);
  TraceDelay(n);
  if (product < 0) return;
  volatile int32_t t = static_cast<int32_t>(product);
  if (g_pass_time_ns > 0) {
    CountDownPaced(t, g_pass_time_ns);
  } else {
    CountDownFree(t);
  }
  g_passes = g_passes + static_cast<uint64_t>(product) + 1;
}

void Delay(const Loose& n) {
  Delay(n.ToInt32());
}

uint64_t DelayPasses() {
  return g_passes;
}

}  // namespace gm
