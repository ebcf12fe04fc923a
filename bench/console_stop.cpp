// The console's two costs on the panel's side, on the demo settings and the simulated station
// (the window-less toolkit):
//   BM_Publish       one publication of the status block (shared memory beside the folder)
//   STOP latency     a thread that stands for the console reads the block, waits for a phase
//                    (the positioning, the dwell, a segment, a homing, a jog), asks STOP at a
//                    random moment in it and notes the time; the panel's side then shows when
//                    the laser reached its off level at the port (dwell, segment) or when the
//                    last step of the height or the focus was made (positioning on the height,
//                    homing, a height jog; the spindle's offset taken back after a stopped run
//                    is not the stop's). Worst of 20 each.
//
//   bench_console_stop [--demo DIR] [--stops N] [benchmark options]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "console/status_publication.h"
#include "core/machine_state.h"
#include "demo_copy.h"
#include "files/paths.h"
#include "files/runtime_error.h"
#include "motion/console_stop.h"
#include "motion/show_position.h"
#include "panel/commands/button_clicks.h"
#include "panel/commands/command_keys.h"
#include "pathdata/convert_export.h"
#include "ports/ports.h"
#include "ports/sim_station.h"
#include "startup/startup.h"
#include "station_tap.h"
#include "status/status_block.h"
#include "toolkit/headless_toolkit.h"
#include "toolkit/toolkit.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

// The station behind a wrapper that notes when each motor last stepped.
class StepClock final : public gm::bench::StationTap {
 public:
  using StationTap::StationTap;
  // The last step of the height and the focus, and when the laser last stopped firing.
  int64_t LastStepNs() const { return std::max(last_ns_[1], last_ns_[2]); }
  int64_t LaserOffNs() const { return laser_off_ns_; }

 private:
  void AfterWrite() override {
    const bool firing = station().laser_firing();
    if (firing_ && !firing) laser_off_ns_ = NowNs();
    firing_ = firing;
    for (int a = 0; a < 3; ++a) {
      const int32_t p = station().position(static_cast<gm::SimAxis>(a));
      if (p != last_[a]) {
        last_[a] = p;
        last_ns_[a] = NowNs();
      }
    }
  }
  int32_t last_[3] = {};
  int64_t last_ns_[3] = {};
  bool firing_ = false;
  int64_t laser_off_ns_ = 0;
};

std::shared_ptr<gm::SimulatedStation> g_station;
std::shared_ptr<StepClock> g_clock;
std::string g_work;

bool Prepare(const fs::path& demo) {
  g_work = gm::bench::UseDemoCopy(demo, "console-stop");
  if (g_work.empty()) return false;
  std::string reason;
  if (!gm::OpenStatusBlock(g_work, &reason)) {
    std::fprintf(stderr, "%s\n", reason.c_str());
    return false;
  }
  g_station = std::make_shared<gm::SimulatedStation>();
  g_clock = std::make_shared<StepClock>(g_station);
  gm::InstallPortBackend(g_clock);
  gm::InstallToolkit(std::make_shared<gm::HeadlessToolkit>());
  gm::InstallPanelHandlers();
  gm::StartStatusPublication(g_station, false);
  gm::InstallConsoleStop([] { gm::ForwardKeyToCommands(27); });
  return gm::bench::StartAndConvert();
}

void BM_Publish(benchmark::State& state) {
  for (auto _ : state) gm::PublishStatus();
  state.counters["marks_in_ring"] = static_cast<double>(
      std::min<uint64_t>(gm::PublishedBlock().record.marks_total, gm::kMarkRingSize));
}
BENCHMARK(BM_Publish)->Unit(benchmark::kNanosecond);

// What a console sees: the record as published.
gm::StatusRecord Read() {
  gm::StatusRecord r;
  gm::ReadStatusRecord(gm::PublishedBlock(), &r);
  return r;
}
bool CaptionShown(const gm::StatusRecord& r, const char* text) {
  if (r.captions_total == 0) return false;
  return std::strcmp(r.captions[(r.captions_total - 1) % gm::kCaptionRingSize].text, text) == 0;
}

struct Phase {
  const char* name;
  std::function<void()> prepare;  // on the panel's thread, before the operation
  std::function<void()> operation;
  std::function<bool(const gm::StatusRecord&)> begun;  // as the console sees it
  int wait_ms_from, wait_ms_to;                        // after it has begun
  bool laser;  // timed to the laser's off level, else to the last step
};

// One stop: the operation on this thread, the console's thread asking STOP in it; the latency in
// milliseconds, negative when the stop came too late to be measured.
double OneStop(const Phase& phase, std::mt19937& random) {
  phase.prepare();
  std::uniform_int_distribution<int> wait(phase.wait_ms_from, phase.wait_ms_to);
  const int wait_ms = wait(random);
  std::atomic<int64_t> asked_ns{0};
  std::atomic<bool> done{false};
  std::thread console([&] {
    while (!done.load() && !phase.begun(Read()))
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
    if (done.load()) return;
    asked_ns.store(NowNs());
    gm::PublishedBlock().stop_requests.fetch_add(1, std::memory_order_release);
  });
  phase.operation();
  done.store(true);
  console.join();
  const int64_t asked = asked_ns.load();
  if (asked == 0) return -1;
  // A stop taken between two steps with none after it is as late as its taking.
  const int64_t reached = phase.laser ? g_clock->LaserOffNs()
                                      : std::max(g_clock->LastStepNs(), gm::ConsoleStopTakenNs());
  if (reached < asked) return -1;
  return static_cast<double>(reached - asked) / 1e6;
}

// Where the demo's run starts, as the panel holds it; the positioning phase starts 1 mm off it
// (200 steps of the height to the first record), the others from it.
gm::Loose g_start_height;
void StartAt(double off_microns) {
  gm::Machine().CurHeight = g_start_height + off_microns;
  gm::ShowPosition();
}
void PositionAway() {
  StartAt(1000);
}
void StartAtTheStart() {
  StartAt(0);
}

int StopLatencies(int stops) {
  using gm::StatusRecord;
  const std::vector<Phase> phases = {
      {"positioning", PositionAway, gm::Command6Click,
       [](const StatusRecord& r) {
         return CaptionShown(r, "Marking in Progress... Adjusting Height");
       },
       0, 300, false},
      {"dwell", StartAtTheStart, gm::Command6Click,
       [](const StatusRecord& r) {
         return CaptionShown(r, "Marking in Progress... LASER ON!!!  ");
       },
       0, 150, true},
      {"segment", StartAtTheStart, gm::Command6Click,
       [](const StatusRecord& r) {
         return (r.flags & gm::kStatusRunOn) && (r.flags & gm::kStatusLaserBitOn) && r.record >= 3;
       },
       0, 300, true},
      {"homing",
       [] {
         // 2400 half-steps off the height switch: a seek of some 100 ms.
         gm::Machine().JogSpeedIndex = 9;
         for (int i = 0; i < 3; ++i) gm::ForwardKeyToCommands('9');
       },
       gm::Command3Click, [](const StatusRecord& r) { return (r.flags & gm::kStatusHoming) != 0; },
       0, 30, false},
      {"jog",
       [] {
         gm::Machine().JogSpeedIndex = 9;
         gm::Machine().JogSteps = 100;  // 800 half-steps of the height
       },
       [] { gm::ForwardKeyToCommands('9'); },
       [](const StatusRecord& r) { return (r.flags & gm::kStatusJogging) != 0; }, 0, 2, false},
  };
  std::mt19937 random(12345);
  std::printf(
      "STOP latency, worst of %d each (ms): request to the laser's off level at the port "
      "(dwell, segment) or to the last step of height or focus (positioning, homing, jog)\n",
      stops);
  for (const Phase& phase : phases) {
    std::vector<double> ms;
    int missed = 0;
    for (int i = 0; i < stops; ++i) {
      const double latency = OneStop(phase, random);
      if (latency < 0)
        ++missed;
      else
        ms.push_back(latency);
    }
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) {
      std::printf("  %-12s no stop measured (%d missed)\n", phase.name, missed);
      continue;
    }
    std::printf("  %-12s worst %7.3f  median %7.3f  best %7.3f  (%zu stops, %d missed)\n",
                phase.name, ms.back(), ms[ms.size() / 2], ms.front(), ms.size(), missed);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path demo = fs::path(__FILE__).parent_path().parent_path() / "demo";
  int stops = 20;
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--demo" && i + 1 < argc)
      demo = argv[++i];
    else if (a == "--stops" && i + 1 < argc)
      stops = std::atoi(argv[++i]);
    else
      rest.push_back(argv[i]);
  }
  if (!Prepare(demo)) return 1;
  g_start_height = gm::Machine().CurHeight;
  gm::Command6Click();  // one whole run: the ring of marks filled as it is after a run
  int bench_argc = static_cast<int>(rest.size());
  benchmark::Initialize(&bench_argc, rest.data());
  if (benchmark::ReportUnrecognizedArguments(bench_argc, rest.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const int status = stops > 0 ? StopLatencies(stops) : 0;
  gm::CloseStatusBlock();
  std::error_code ignored;
  fs::remove_all(g_work, ignored);
  return status;
}
