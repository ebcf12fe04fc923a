// What an open console costs a marking run: the demo's "Get Data and MARK" (its marking run on
// the demo settings, the simulated station, the window-less toolkit) timed with no console, with
// girdlemark-console attached to the status block (a process of its own, offscreen, at full
// size), and with none again (the noise of two closed runs); against the time the run's count
// gives (what `estimate` prints). During each run the interval between consecutive step writes
// with the laser on: p50, p99, p99.9, max.
//
//   bench_console_run_time [--demo DIR] [--console PATH] [--runs N]
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console/status_publication.h"
#include "core/machine_state.h"
#include "demo_copy.h"
#include "files/paths.h"
#include "files/runtime_error.h"
#include "idle_panel.h"
#include "marking/marking_progress.h"
#include "marking/marking_run.h"
#include "motion/delay.h"
#include "pathdata/convert_export.h"
#include "ports/ports.h"
#include "ports/sim_station.h"
#include "startup/startup.h"
#include "station_tap.h"
#include "status/status_block.h"
#include "toolkit/headless_toolkit.h"
#include "toolkit/toolkit.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The station behind a wrapper that notes the time of every motor step while the laser fires.
class StepTimes final : public gm::bench::StationTap {
 public:
  using StationTap::StationTap;
  std::vector<int64_t> times;

 private:
  void AfterWrite() override {
    int64_t sum = 0;
    for (int a = 0; a < 3; ++a)
      sum = sum * 100003 + station().position(static_cast<gm::SimAxis>(a));
    if (sum == last_) return;
    last_ = sum;
    if (station().laser_firing()) times.push_back(NowNs());
  }
  int64_t last_ = 0;
};

std::shared_ptr<StepTimes> g_steps;
std::string g_work;

bool Prepare(const fs::path& demo) {
  g_work = gm::bench::UseDemoCopy(demo, "run-time");
  if (g_work.empty()) return false;
  std::string reason;
  if (!gm::OpenStatusBlock(g_work, &reason)) {
    std::fprintf(stderr, "%s\n", reason.c_str());
    return false;
  }
  auto station = std::make_shared<gm::SimulatedStation>();
  g_steps = std::make_shared<StepTimes>(station);
  gm::InstallPortBackend(g_steps);
  gm::InstallToolkit(std::make_shared<gm::HeadlessToolkit>());
  gm::InstallPanelHandlers();
  gm::StartStatusPublication(station, false);
  return gm::bench::StartAndConvert();
}

pid_t StartConsole(const std::string& program) {
  const pid_t pid = gm::bench::SpawnConsole(program, g_work);
  if (pid == 0) return 0;
  std::this_thread::sleep_for(std::chrono::seconds(2));  // up and attached
  return pid;
}

struct Run {
  double seconds = 0;
  double counted = 0;  // the run's own count (what estimate gives), in seconds
  double p50 = 0, p99 = 0, p999 = 0, max = 0;  // microseconds
  size_t steps = 0;
};

Run OneRun() {
  g_steps->times.clear();
  const int64_t begin = NowNs();
  gm::RunMarking();
  Run r;
  r.seconds = static_cast<double>(NowNs() - begin) / 1e9;
  r.counted = static_cast<double>(gm::CurrentMarkingProgress().total_passes) * gm::PassTime() / 1e9;
  std::vector<double> gaps;
  for (size_t i = 1; i < g_steps->times.size(); ++i)
    gaps.push_back(static_cast<double>(g_steps->times[i] - g_steps->times[i - 1]) / 1e3);
  std::sort(gaps.begin(), gaps.end());
  r.steps = g_steps->times.size();
  if (!gaps.empty()) {
    auto at = [&](double q) { return gaps[std::min(gaps.size() - 1, size_t(q * gaps.size()))]; };
    r.p50 = at(0.5);
    r.p99 = at(0.99);
    r.p999 = at(0.999);
    r.max = gaps.back();
  }
  return r;
}

void Print(const char* name, const Run& r) {
  std::printf(
      "  %-16s %7.3f s (count %7.3f s)  steps %5zu  interval p50 %7.1f  p99 %7.1f  p99.9 %7.1f  "
      "max %7.1f us\n",
      name, r.seconds, r.counted, r.steps, r.p50, r.p99, r.p999, r.max);
}

}  // namespace

int main(int argc, char** argv) {
  fs::path demo = fs::path(__FILE__).parent_path().parent_path() / "demo";
  std::string console =
      fs::path(argv[0]).parent_path().parent_path() / "app" / "girdlemark-console";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--demo") demo = argv[i + 1];
    if (a == "--console") console = argv[i + 1];
  }
  if (!Prepare(demo)) return 1;
  gm::RunMarking();  // the path's first record reached once, as every timed run starts there
  std::printf("The demo's marking run, %ld records, from its first record\n",
              gm::CurrentMarkingProgress().total);
  const Run closed = OneRun();
  Print("no console", closed);
  const pid_t pid = StartConsole(console);
  if (pid == 0) std::fprintf(stderr, "cannot start %s\n", console.c_str());
  const Run open = OneRun();
  Print("console open", open);
  if (pid > 0) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
  const Run closed_again = OneRun();
  Print("no console again", closed_again);
  std::printf("  open / closed %.4f   closed again / closed %.4f   open / estimate %.4f\n",
              open.seconds / closed.seconds, closed_again.seconds / closed.seconds,
              open.seconds / open.counted);
  gm::CloseStatusBlock();
  std::error_code ignored;
  fs::remove_all(g_work, ignored);
  return 0;
}
