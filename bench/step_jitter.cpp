// How steady the steps come: a run of rotation steps paced by their own Delays to one step every
// 100 us, on a backend that discards its writes, while the benchmark keeps every core of the
// machine busy with spinning processes; first at the normal priority, then after EnterRealtime
// (what --realtime does). Prints p50, p99, p99.9 and the largest |interval - set| of each run.
//   bench_step_jitter [STEPS [INTERVAL_US [SPINNERS]]]
// (default 10000 steps of 100 us, one spinning process per core; 0 spinners for a quiet machine)
// The load is made of processes, not threads of this one: threads share this process's scheduling
// group and the cores EnterRealtime gives it, so they load it far less than other programs do.
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "core/machine_state.h"
#include "discarding_backend.h"
#include "motion/delay.h"
#include "motion/stepper.h"
#include "ports/ports.h"
#include "ports/realtime.h"

namespace {

// Every step of axis 1 waits Delay(RotDelay) once itself and four times in its two latches.
constexpr int kRotDelay = 4;
constexpr double kPassesPerStep = 5.0 * (kRotDelay * 1000 + 1);

double NowNs() {
  return std::chrono::duration<double, std::nano>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void PrepareStepping() {
  gm::ResetMachine();
  gm::MachineState& m = gm::Machine();
  gm::FillPhaseTables();
  m.PortMode = 1;
  m.PortBase = 888;
  gm::InstallPortBackend(std::make_shared<gm::bench::DiscardingBackend>());
}

double Median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// The intervals between the ends of `steps` + 1 rotation steps, in nanoseconds.
std::vector<double> StepIntervals(int steps) {
  std::vector<double> ends;
  ends.reserve(static_cast<size_t>(steps) + 1);
  int direction = 0;
  for (int i = 0; i <= steps; ++i) {
    gm::StepAxis(1, direction);
    ends.push_back(NowNs());
    if (i % 1600 == 1599) direction = 1 - direction;
  }
  std::vector<double> intervals;
  for (size_t i = 1; i < ends.size(); ++i) intervals.push_back(ends[i] - ends[i - 1]);
  return intervals;
}

// The time of a step with every delay 0: the part of the interval the Delays must leave to it.
double OwnStepCost() {
  gm::Machine().RotDelay = 0;
  const double cost = Median(StepIntervals(2000));
  gm::Machine().RotDelay = kRotDelay;
  return cost;
}

// Where the time went that the steps missed: how often an interval is more than 10 us off and
// how far apart those are (a kernel tick every 4 ms at 250 Hz leaves its mark so), and the
// largest ones with the time into the run at which they came.
void ReportLeftovers(const std::vector<double>& intervals, double set_ns) {
  std::vector<double> at_ms;
  std::vector<std::pair<double, double>> largest;  // (off, ms into the run)
  double elapsed = 0;
  for (double interval : intervals) {
    elapsed += interval;
    const double off = std::abs(interval - set_ns);
    if (off > 10000) at_ms.push_back(elapsed / 1e6);
    largest.emplace_back(off, elapsed / 1e6);
  }
  std::vector<double> apart;
  for (size_t i = 1; i < at_ms.size(); ++i) apart.push_back(at_ms[i] - at_ms[i - 1]);
  std::printf("  %zu intervals more than 10 us off, %s %.2f ms apart; largest:", at_ms.size(),
              apart.empty() ? "none" : "typically", apart.empty() ? 0 : Median(apart));
  std::partial_sort(largest.begin(), largest.begin() + 3, largest.end(),
                    [](const auto& a, const auto& b) { return a.first > b.first; });
  for (int i = 0; i < 3; ++i)
    std::printf(" %.1f us at %.1f ms", largest[i].first / 1000, largest[i].second);
  std::printf("\n");
}

void Report(const char* name, std::vector<double> intervals, double set_ns) {
  std::vector<double> off;
  for (double interval : intervals) off.push_back(std::abs(interval - set_ns));
  std::sort(off.begin(), off.end());
  auto at = [&](double fraction) {
    return off[std::min(off.size() - 1, static_cast<size_t>(fraction * off.size()))] / 1000;
  };
  std::printf("%-18s p50 %8.2f us  p99 %8.2f us  p99.9 %8.2f us  max %9.2f us  (median %.2f us)\n",
              name, at(0.5), at(0.99), at(0.999), off.back() / 1000, Median(intervals) / 1000);
  ReportLeftovers(intervals, set_ns);
}

}  // namespace

int main(int argc, char** argv) {
  const int steps = argc > 1 ? std::atoi(argv[1]) : 10000;
  const double interval_ns = (argc > 2 ? std::atof(argv[2]) : 100) * 1000;
  const int spinner_count =
      argc > 3 ? std::atoi(argv[3]) : static_cast<int>(std::thread::hardware_concurrency());
  if (steps < 10 || interval_ns <= 0 || spinner_count < 0) {
    std::fprintf(stderr, "usage: bench_step_jitter [STEPS [INTERVAL_US [SPINNERS]]]\n");
    return 2;
  }
  PrepareStepping();
  gm::SetPassTime(gm::kDefaultPassTimeNs);
  const double own_ns = OwnStepCost();
  gm::SetPassTime((interval_ns - own_ns) / kPassesPerStep);
  std::printf(
      "%d steps, one every %.0f us (its own cost %.2f us, pass time %.4f ns); %d "
      "spinning processes\n",
      steps, interval_ns / 1000, own_ns / 1000, gm::PassTime(), spinner_count);

  std::vector<pid_t> spinners;
  for (int i = 0; i < spinner_count; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      // Gone with the benchmark, however it ends.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() == 1) ::_exit(0);
      for (;;) {
      }
    }
    if (pid < 0) {
      std::perror("bench_step_jitter: fork");
      break;
    }
    spinners.push_back(pid);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));

  Report("normal priority", StepIntervals(steps), interval_ns);
  // Started after the spinners, so that they are moved off its core like the panel's threads.
  gm::RealtimeOutcome realtime = gm::EnterRealtime();
  for (const std::string& note : realtime.notes) std::printf("  (%s)\n", note.c_str());
  Report(realtime.core >= 0 ? "realtime, own core" : "realtime", StepIntervals(steps), interval_ns);

  for (pid_t pid : spinners) ::kill(pid, SIGKILL);
  for (pid_t pid : spinners) ::waitpid(pid, nullptr, 0);
  return 0;
}
