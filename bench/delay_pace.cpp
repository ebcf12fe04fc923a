// How well Delay keeps the set pass time in this process: for n = 1, 10, 100, 1000 the time of
// Delay(n) divided by the set time (n x 1000 + 1) x pass time, the time of Delay(0) in
// nanoseconds, and the free-running pass of this moment beside them. The time is the median of the
// means of short batches of calls, so that the moments the computer takes the processor away (this
// machine is shared) do not count.
//   bench_delay_pace [PASS_TIME_NS]      (default: the program's default pass time)
// One line: "bare NS  delay0 NS  n=1 R  n=10 R ...". bench/pace_table.sh starts it five times.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "motion/delay.h"

namespace {

double NowNs() {
  return std::chrono::duration<double, std::nano>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The time of one Delay(n), in nanoseconds: batches of about 200 us (at least one call) for about
// a fifth of a second, the median of their means.
double DelayNs(int32_t n, double set_ns) {
  const int64_t calls = static_cast<int64_t>(200000 / (set_ns + 20)) + 1;
  const int batches = static_cast<int>(2e8 / (static_cast<double>(calls) * (set_ns + 20))) + 1;
  std::vector<double> means;
  for (int b = 0; b < batches; ++b) {
    const double begin = NowNs();
    for (int64_t i = 0; i < calls; ++i) gm::Delay(n);
    means.push_back((NowNs() - begin) / static_cast<double>(calls));
  }
  std::nth_element(means.begin(), means.begin() + means.size() / 2, means.end());
  return means[means.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  double pass_ns = gm::kDefaultPassTimeNs;
  if (argc > 1 && (!gm::ParsePassTime(argv[1], &pass_ns) || pass_ns == 0)) {
    std::fprintf(stderr, "usage: bench_delay_pace [PASS_TIME_NS]\n");
    return 2;
  }
  std::printf("bare %.3f", gm::MeasureBarePassTime());
  gm::SetPassTime(pass_ns);
  gm::Delay(1);  // the first paced Delay measures the clock's lateness
  // One pass is shorter than a clock read: Delay(0) is the count-down and the call, in ns.
  std::printf("  delay0 %.1f", DelayNs(0, pass_ns));
  for (int32_t n : {1, 10, 100, 1000}) {
    const double set_ns = (static_cast<double>(n) * 1000 + 1) * pass_ns;
    std::printf("  n=%d %.4f", n, DelayNs(n, set_ns) / set_ns);
  }
  std::printf("\n");
  return 0;
}
