// The busy-wait count-down, paced by the monotonic clock, and the pass-time setting.
#include "motion/delay.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <utility>

#include "files/runtime_error.h"
#include "ports/counting_run.h"
#include "ports/realtime_check.h"
#include "ports/trace.h"

namespace gm {

namespace {

// Volatile so that the compiler keeps every pass of the loop: the pass is the system's unit of
// time, and a loop it could fold away would change the pacing of every step.
volatile uint64_t g_passes = 0;
double g_pass_time_ns = kDefaultPassTimeNs;
uint64_t g_counted_delays = 0;

// Passes counted down between two looks at the clock: a few microseconds, so that the clock
// reads cost little against the count-down and a long wait still looks at the clock often.
constexpr int32_t kPassesPerLook = 8192;

// Called at every clock read of a wait and after every stretch of kPassesPerLook passes of a
// free-running one, so at most a few microseconds apart inside any Delay: the check point, where
// a wait notices a termination signal or the console's STOP (loads and a branch until one comes),
// so that the laser goes off within microseconds even in the middle of a long dwell, and beats
// the guard's heartbeat, so that a long dwell is not taken for a hung panel.
inline void AtDelayLook() {
  RealtimeCheck();
}

uint64_t g_delay_calls = 0;
uint64_t g_alarm_at = 0;  // 0: none set
std::function<void()> g_alarm;

void RingAlarm() {
  g_alarm_at = 0;
  std::function<void()> action = std::move(g_alarm);
  g_alarm = nullptr;
  action();
  // What it asked is seen at once, as at the Delay's first look.
  AtDelayLook();
}

int64_t ClockNs() {
  AtDelayLook();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Busy-waits until the clock reads `due_ns`; the read that got there.
int64_t WaitUntil(int64_t due_ns) {
  for (;;) {
    const int64_t now = ClockNs();
    if (now >= due_ns) return now;
  }
}

// One stretch of the count-down: at most kPassesPerLook passes, ending early at t = -1. The loop
// is the count-down itself (while t >= 0: t := t - 1) with a nearer bound.
void CountDownStretch(volatile int32_t& t) {
  const int32_t stop = t >= kPassesPerLook ? t - kPassesPerLook : -1;
  while (t > stop) t = t - 1;
}

// Whether this computer keeps the pass time: the fastest pass of the long stretches timed so far,
// judged once half a second of them has been timed (so that a passing slowness of a shared or
// busy computer does not count, as the fastest stretch escapes it).
constexpr int32_t kShortestTimedStretch = 4000;
constexpr double kTimedBeforeJudging = 0.5e9;
struct PaceWatch {
  double fastest_pass_ns = 0;
  double timed_ns = 0;
  bool judged = false;
  SlowPassNotice notice = nullptr;
};
PaceWatch g_watch;

void TimeStretch(int32_t passes, int64_t took_ns) {
  if (g_watch.judged || passes < kShortestTimedStretch) return;
  const double pass_ns = static_cast<double>(took_ns) / passes;
  if (g_watch.timed_ns == 0 || pass_ns < g_watch.fastest_pass_ns) g_watch.fastest_pass_ns = pass_ns;
  g_watch.timed_ns += static_cast<double>(took_ns);
  if (g_watch.timed_ns < kTimedBeforeJudging) return;
  g_watch.judged = true;
  if (g_watch.fastest_pass_ns > g_pass_time_ns && g_watch.notice)
    g_watch.notice(g_watch.fastest_pass_ns, g_pass_time_ns);
}

// The count-down paced by the clock: after every stretch it waits until the clock has caught up
// with the passes made, and ends `lateness_ns` before the last due time. The read that ends a
// stretch is the first of its wait; the one that ends the wait starts the next stretch.
void CountDownPacedEndingEarly(volatile int32_t& t, double pass_ns, int64_t lateness_ns) {
  const int64_t start = ClockNs();
  const int64_t first = t;
  int64_t stretch_start = start;
  while (t >= 0) {
    const int32_t before = t;
    CountDownStretch(t);
    const int64_t stretch_end = ClockNs();
    TimeStretch(before - t, stretch_end - stretch_start);
    const double made = static_cast<double>(first - t);
    int64_t due = start + std::llround(made * pass_ns);
    if (t < 0) due -= lateness_ns;
    stretch_start = stretch_end >= due ? stretch_end : WaitUntil(due);
  }
}

// How much later than its due time a paced count-down returns: the clock read that starts it
// has begun before it takes its time, the one that ends it falls anywhere after the due time,
// and both must finish. Taken off the end of every paced Delay, so that a short Delay lasts what
// it is set to; measured once, on count-downs of one pass of a microsecond: the lower quartile of
// fifteen batches, which a disturbance of a few of them does not move, and at most 100 ns.
int64_t EndLateness() {
  static const int64_t lateness = [] {
    constexpr double kWaitNs = 1000;
    constexpr int kWaitsPerBatch = 32;
    double late[15];
    for (double& batch : late) {
      const int64_t begin = ClockNs();
      for (int i = 0; i < kWaitsPerBatch; ++i) {
        volatile int32_t t = 0;
        CountDownPacedEndingEarly(t, kWaitNs, 0);
      }
      batch = static_cast<double>(ClockNs() - begin) / kWaitsPerBatch - kWaitNs;
    }
    std::nth_element(late, late + 3, late + 15);
    return std::clamp<int64_t>(std::llround(late[3]), 0, 100);
  }();
  return lateness;
}

// Waits shorter than the lateness of a clock read are left to the count-down alone, which
// comes closer to them than a clock read could.
void CountDownPaced(volatile int32_t& t, double pass_ns) {
  const double length_ns = (static_cast<double>(t) + 1) * pass_ns;
  const int64_t lateness_ns = EndLateness();
  if (length_ns <= static_cast<double>(lateness_ns)) {
    while (t >= 0) CountDownStretch(t);
    return;
  }
  CountDownPacedEndingEarly(t, pass_ns, lateness_ns);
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
  g_watch = PaceWatch{0, 0, false, g_watch.notice};
}

void OnPassTimeNotKept(SlowPassNotice notice) {
  g_watch.notice = notice;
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
  if (CountingRun* counting = ActiveCountingRun()) {
    // Virtual time: the passes are counted, not made. The termination poll and the guard's
    // heartbeat still come now and then, so that a long count neither holds up a stop signal
    // nor looks like a hung panel.
    if (product >= 0) counting->passes += static_cast<uint64_t>(product) + 1;
    if ((++g_counted_delays & 4095) == 0) AtDelayLook();
    return;
  }
  TraceDelay(n);
  if (++g_delay_calls == g_alarm_at) RingAlarm();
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

uint64_t DelayCalls() {
  return g_delay_calls;
}

void SetDelayAlarm(uint64_t delay_number, std::function<void()> action) {
  g_alarm_at = action ? delay_number : 0;
  g_alarm = std::move(action);
}

}  // namespace gm
