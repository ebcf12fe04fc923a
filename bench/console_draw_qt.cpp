// What the console costs while nothing changes, and how soon it first paints on a long path.
//
// idle: girdlemark-console (a process of its own, offscreen unless QT_QPA_PLATFORM says
// otherwise, at 1000 x 1000) on a program folder whose status block this process publishes once,
// as an idle panel does, with a point file of 20000 records; once it settled (12 s), its processor
// time (all its threads) over SECONDS of wall time, as a share of one core. Then the same with no
// panel (the block closed: NO PANEL, what was last seen).
//
// first-paint: in this process, the console's window as girdlemark-console makes it, on a point
// file of RECORDS records: the time from show() to the end of its first paint, the time until the
// whole path is in the plots (read on its own thread) and how long that paint took, and the
// paints of a second of unchanged refreshes (30 of them) after it.
//
//   QT_QPA_PLATFORM=offscreen bench_console_draw_qt idle [--console PATH] [--seconds S]
//   QT_QPA_PLATFORM=offscreen bench_console_draw_qt first-paint [RECORDS] (default 1000000)
#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/console/run_monitor.h"
#include "console/console_mirror.h"
#include "core/record_writer.h"
#include "files/paths.h"
#include "idle_panel.h"
#include "status/status_block.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// This thread's processor time so far, in milliseconds: on a busy computer the wall clock says
// more of the others than of the console.
double ThreadCpuMs() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// A new program folder with a point file of `records` records, made the program's folder.
std::string MakeFolder(long records) {
  std::string dir = "/tmp/girdlemark-console-draw-XXXXXX";
  if (!::mkdtemp(dir.data())) {
    std::perror(dir.c_str());
    return "";
  }
  gm::SetProgramFolder(dir);
  gm::SetDriveCFolder(dir + "/drive_c");
  fs::create_directories(dir + "/drive_c/tesk3d");
  gm::bench::WritePath(records);
  return dir;
}

// The processor time of every thread of `pid` so far, in nanoseconds.
double CpuNs(pid_t pid) {
  double total = 0;
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream in(task.path() / "schedstat");
    double ns = 0;
    if (in >> ns) total += ns;
  }
  return total;
}

// The share of a core `pid` takes over `seconds`.
double CoreShare(pid_t pid, double seconds) {
  const double cpu = CpuNs(pid);
  const Clock::time_point begun = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  return (CpuNs(pid) - cpu) / 1e9 / std::chrono::duration<double>(Clock::now() - begun).count();
}

int Idle(const std::string& console, double seconds) {
  const std::string dir = MakeFolder(20000);
  if (dir.empty()) return 1;
  std::string reason;
  if (!gm::OpenStatusBlock(dir, &reason)) {
    std::fprintf(stderr, "%s\n", reason.c_str());
    return 1;
  }
  gm::bench::PublishIdle();
  const pid_t pid = gm::bench::SpawnConsole(console, dir);
  if (pid == 0) {
    std::fprintf(stderr, "cannot start %s\n", console.c_str());
    return 1;
  }
  // Up, attached, the path read, and done fitting its frame (a window manager's frame is
  // looked for 10 s at most; offscreen there is none).
  std::this_thread::sleep_for(std::chrono::seconds(12));
  const double live = CoreShare(pid, seconds);
  gm::CloseStatusBlock();  // the panel closes: the console says NO PANEL
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const double gone = CoreShare(pid, seconds);
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  std::printf("girdlemark-console, nothing changing, over %.0f s each:\n", seconds);
  std::printf("  idle panel  %6.2f %% of a core\n", live * 100);
  std::printf("  no panel    %6.2f %% of a core\n", gone * 100);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return 0;
}

// The console's window with the start and end of each of its paints noted.
class TimedWindow : public gm::RunMonitor {
 public:
  using RunMonitor::RunMonitor;
  struct Paint {
    Clock::time_point begun, ended;
    double cpu_begun, cpu_ended;
  };
  std::vector<Paint> paints;

 protected:
  void paintEvent(QPaintEvent* event) override {
    const Clock::time_point begun = Clock::now();
    const double cpu = ThreadCpuMs();
    RunMonitor::paintEvent(event);
    paints.push_back({begun, Clock::now(), cpu, ThreadCpuMs()});
  }
};

int FirstPaint(long records) {
  const Clock::time_point writing = Clock::now();
  const std::string dir = MakeFolder(records);
  if (dir.empty()) return 1;
  const double write_ms = Ms(Clock::now() - writing);
  int argc = 1;
  char name[] = "bench_console_draw_qt";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  gm::StatusRecord record{};
  {
    gm::StatusWrite write;
    write.record() = record;
  }
  TimedWindow window(std::make_shared<gm::PublishedStation>(&record), false, [] {});
  window.resize(1000, 1000);
  std::vector<TimedWindow::Paint>& paints = window.paints;
  // As girdlemark-console starts: shown, then a refresh at once and every 33 ms.
  const Clock::time_point shown = Clock::now();
  const double shown_cpu = ThreadCpuMs();
  window.show();
  window.RefreshNow();
  // The refresh that takes the whole path in paints it at once: that paint is the path's.
  const auto whole = [&] {
    return window.watch().planned().size() == static_cast<size_t>(records);
  };
  size_t path_paint = 0;  // its index + 1
  QTimer refresh;
  QObject::connect(&refresh, &QTimer::timeout, [&] {
    const size_t painted = paints.size();
    const bool had = whole();
    window.RefreshNow();
    if (!had && whole() && paints.size() > painted) path_paint = painted + 1;
  });
  refresh.start(33);
  while (paints.empty()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  const double first_ms = Ms(paints[0].ended - shown),
               first_cpu_ms = paints[0].cpu_ended - shown_cpu;
  while (path_paint == 0 && Clock::now() - shown < std::chrono::minutes(2))
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  refresh.stop();
  if (path_paint == 0) {
    std::fprintf(stderr, "the path was not painted within two minutes\n");
    return 1;
  }
  const TimedWindow::Paint& p = paints[path_paint - 1];
  // A second of refreshes of an unchanged record and path.
  const size_t before = paints.size();
  for (int i = 0; i < 30; ++i) {
    window.RefreshNow();
    QApplication::processEvents();
  }
  const size_t unchanged = paints.size() - before;
  std::printf("%ld records (written in %.0f ms):\n", records, write_ms);
  std::printf("  first paint ended %.1f ms after show() (this thread's processor: %.1f ms)\n",
              first_ms, first_cpu_ms);
  std::printf(
      "  path in the plots %.0f ms after show(), drawn by a paint of %.1f ms (processor %.1f ms; "
      "%zu points)\n",
      Ms(p.ended - shown), Ms(p.ended - p.begun), p.cpu_ended - p.cpu_begun,
      window.watch().plan_lines().points());
  std::printf("  paints over 30 refreshes of nothing new: %zu\n", unchanged);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "idle") {
    std::string console =
        fs::path(argv[0]).parent_path().parent_path() / "app" / "girdlemark-console";
    double seconds = 10;
    for (int i = 2; i + 1 < argc; i += 2) {
      const std::string a = argv[i];
      if (a == "--console") console = argv[i + 1];
      if (a == "--seconds") seconds = std::atof(argv[i + 1]);
    }
    return Idle(console, seconds);
  }
  if (mode == "first-paint") return FirstPaint(argc > 2 ? std::atol(argv[2]) : 1000000);
  std::fprintf(stderr, "usage: %s idle [--console PATH] [--seconds S] | first-paint [RECORDS]\n",
               argv[0]);
  return 2;
}
