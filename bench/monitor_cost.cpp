// What the console costs the marking run: RunMarking on the demo stone (the demo settings,
// the demo planning export converted to abc.txt) on the simulated station, with the panel on the
// Qt toolkit offscreen, without the monitor (monitor:0) and with it shown (monitor:1).
//
//   bench_monitor_cost [--demo DIR] [--snapshots DIR] [benchmark options]
//
// --demo DIR: the demo settings (default: demo/ of the source tree). --snapshots DIR: instead of
// timing, save what the monitor shows before, during and after a run, and during a dry run with
// the laser interlock, as PNG files in DIR.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/console/run_monitor.h"
#include "core/machine_state.h"
#include "demo_copy.h"
#include "files/paths.h"
#include "files/runtime_error.h"
#include "marking/marking_progress.h"
#include "marking/marking_run.h"
#include "panel/qt_toolkit.h"
#include "pathdata/convert_export.h"
#include "ports/laser_interlock.h"
#include "ports/ports.h"
#include "ports/sim_station.h"
#include "startup/startup.h"
#include "toolkit/toolkit.h"

namespace {

namespace fs = std::filesystem;

std::shared_ptr<gm::SimulatedStation> g_station;
std::string g_work;

// A working copy of the demo settings, the machine started on it and the export converted.
bool Prepare(const fs::path& demo) {
  g_work = gm::bench::UseDemoCopy(demo, "monitor-cost");
  if (g_work.empty()) return false;
  g_station = std::make_shared<gm::SimulatedStation>();
  gm::InstallPortBackend(g_station);
  gm::InstallToolkit(std::make_shared<gm::QtToolkit>());
  gm::InstallPanelHandlers();
  return gm::bench::StartAndConvert();
}

void BM_MarkingRun(benchmark::State& state) {
  std::unique_ptr<gm::RunMonitor> monitor;
  if (state.range(0)) {
    monitor = std::make_unique<gm::RunMonitor>(g_station, false);
    monitor->show();
  }
  const uint64_t yields = gm::YieldCount();
  const int refreshes = monitor ? monitor->refreshes() : 0;
  for (auto _ : state) gm::RunMarking();
  const double runs = static_cast<double>(state.iterations());
  state.counters["records"] = static_cast<double>(gm::CurrentMarkingProgress().total);
  state.counters["yields_per_run"] = static_cast<double>(gm::YieldCount() - yields) / runs;
  state.counters["refreshes_per_run"] = monitor ? (monitor->refreshes() - refreshes) / runs : 0.0;
  if (!gm::MarkingRunProblem().empty()) state.SkipWithError(gm::MarkingRunProblem().c_str());
}
BENCHMARK(BM_MarkingRun)
    ->ArgName("monitor")
    ->Arg(0)
    ->Arg(1)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

// One refresh of a shown monitor: reading the machine, the point file and the station, and
// drawing the window, with the path of the last run marked.
void BM_MonitorRefresh(benchmark::State& state) {
  gm::RunMonitor monitor(g_station, state.range(0) != 0);
  monitor.show();
  QApplication::processEvents();  // mapped: repaint() draws from here on
  for (auto _ : state) monitor.RefreshNow();
  state.counters["points_marked"] = static_cast<double>(monitor.watch().marked().points());
}
BENCHMARK(BM_MonitorRefresh)->ArgName("interlock")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

bool Save(gm::RunMonitor& monitor, const fs::path& dir, const char* name) {
  fs::path file = dir / name;
  bool ok = monitor.grab().toImage().save(QString::fromStdString(file.string()));
  std::printf("%s %s\n", ok ? "saved" : "could not save", file.c_str());
  return ok;
}

// One run watched by a monitor, grabbed when the run is half-way.
void WatchRun(gm::RunMonitor& monitor, const fs::path& dir, const char* during) {
  bool taken = false;
  int handle = gm::AddRepaintObserver([&] {
    const gm::MarkingProgress& p = gm::CurrentMarkingProgress();
    if (!taken && p.running && p.total > 0 && p.record * 2 >= p.total) {
      taken = true;
      monitor.RefreshNow();
      Save(monitor, dir, during);
    }
  });
  gm::RunMarking();
  gm::RemoveObserver(handle);
}

int Snapshots(const fs::path& dir) {
  fs::create_directories(dir);
  {
    gm::RunMonitor monitor(g_station, false);
    monitor.show();
    monitor.RefreshNow();
    Save(monitor, dir, "monitor-before.png");
    WatchRun(monitor, dir, "monitor-during.png");
    monitor.RefreshNow();
    Save(monitor, dir, "monitor-after.png");
  }
  {
    // The dry run: the interlock between the routines and the station.
    gm::InstallPortBackend(gm::MakeLaserInterlock(g_station, g_station->register_base(),
                                                  [] { return gm::Machine().LaserInverted != 0; }));
    gm::RunMonitor monitor(g_station, true);
    monitor.show();
    WatchRun(monitor, dir, "monitor-dry-run.png");
    gm::InstallPortBackend(g_station);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path demo = fs::path(__FILE__).parent_path().parent_path() / "demo";
  std::string snapshots;
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--demo" && i + 1 < argc)
      demo = argv[++i];
    else if (a == "--snapshots" && i + 1 < argc)
      snapshots = argv[++i];
    else
      rest.push_back(argv[i]);
  }
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int qt_argc = 1;
  QApplication app(qt_argc, argv);
  if (!Prepare(demo)) return 1;
  int status = 0;
  if (!snapshots.empty()) {
    status = Snapshots(snapshots);
  } else {
    // One run first, so that every timed run starts from the path's first record.
    gm::RunMarking();
    int bench_argc = static_cast<int>(rest.size());
    benchmark::Initialize(&bench_argc, rest.data());
    if (benchmark::ReportUnrecognizedArguments(bench_argc, rest.data())) {
      status = 1;
    } else {
      benchmark::RunSpecifiedBenchmarks();
      benchmark::Shutdown();
    }
  }
  gm::InstallToolkit(nullptr);  // the window goes before the application
  std::error_code ignored;
  fs::remove_all(g_work, ignored);
  return status;
}
