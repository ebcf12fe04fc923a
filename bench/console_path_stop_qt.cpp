// The console's STOP on a planned path of any length, on the real window (offscreen unless
// QT_QPA_PLATFORM says otherwise). This process stands for both sides: a panel's status block of
// a new program folder, published once, and the console as girdlemark-console runs it (the
// window over the published station, a refresh every 33 ms that reads the block, mirrors it and
// redraws). An operator thread then writes a point file of RECORDS records (put in place whole,
// as a conversion does), and while the console reads and draws it, and after, clicks STOP at
// random moments (a click posted to the button, as the mouse's is) and resizes the window now and
// then (the plots drawn anew); each click's latency is the time from the click to the STOP count
// changing in the block. Prints the latencies, when the path was first shown, and the console's
// memory (resident now and at its peak).
//
//   QT_QPA_PLATFORM=offscreen bench_console_path_stop_qt [RECORDS...]
//     (default 100000 1000000 10000000; each count is measured in a process of its own)
#include <QApplication>
#include <QMetaObject>
#include <QPushButton>
#include <QTimer>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/console/run_monitor.h"
#include "console/console_mirror.h"
#include "core/record_writer.h"
#include "files/paths.h"
#include "idle_panel.h"
#include "status/status_block.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// VmRSS and VmHWM of this process, in MiB.
std::pair<double, double> Memory() {
  std::ifstream status("/proc/self/status");
  std::string line;
  double rss = 0, peak = 0;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) rss = std::atof(line.c_str() + 6) / 1024;
    if (line.rfind("VmHWM:", 0) == 0) peak = std::atof(line.c_str() + 6) / 1024;
  }
  return {rss, peak};
}

int Measure(long records) {
  std::string dir = "/tmp/girdlemark-path-stop-XXXXXX";
  if (!::mkdtemp(dir.data())) {
    std::perror(dir.c_str());
    return 1;
  }
  gm::SetProgramFolder(dir);
  gm::SetDriveCFolder(dir + "/drive_c");
  fs::create_directories(dir + "/drive_c/tesk3d");
  std::string reason;
  if (!gm::OpenStatusBlock(dir, &reason)) {
    std::fprintf(stderr, "%s\n", reason.c_str());
    return 1;
  }
  gm::bench::PublishIdle();
  gm::StatusBlockView view;
  if (!view.Attach(dir)) {
    std::fprintf(stderr, "cannot attach to the block of %s\n", dir.c_str());
    return 1;
  }

  int argc = 1;
  char name[] = "bench_console_path_stop_qt";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  gm::StatusRecord record{};
  gm::RunMonitor window(std::make_shared<gm::PublishedStation>(&record), false,
                        [&view] { view.AskStop(); });
  window.resize(1200, 900);
  window.show();
  auto* stop = window.findChild<QPushButton*>(QStringLiteral("StopButton"));
  Clock::time_point written{};  // the operator's own
  std::atomic<bool> path_written{false};
  // When the console first showed the whole path (the GUI thread's), 0 until then.
  std::atomic<Clock::rep> shown_at{0};
  auto shown = [&shown_at] { return Clock::time_point(Clock::duration(shown_at.load())); };
  auto is_shown = [&shown_at] { return shown_at.load() != 0; };
  // The console's refresh, as girdlemark-console makes it.
  QTimer refresh;
  double longest_refresh_ms = 0;
  QObject::connect(&refresh, &QTimer::timeout, [&] {
    if (!gm::ReadStatusRecord(*view.block(), &record)) return;
    const Clock::time_point begun = Clock::now();
    gm::MirrorRecord(record);
    window.RefreshNow();
    longest_refresh_ms = std::max(longest_refresh_ms, Ms(Clock::now() - begun));
    if (path_written.load() && !is_shown() &&
        window.watch().planned().size() == static_cast<size_t>(records))
      shown_at.store(Clock::now().time_since_epoch().count());
  });
  refresh.start(33);

  std::vector<double> reading_ms, after_ms;
  std::thread operator_thread([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    gm::bench::WritePath(records);
    written = Clock::now();
    path_written.store(true);
    std::mt19937 random(24);
    std::uniform_int_distribution<int> pause_ms(20, 250);
    int clicks = 0;
    // Until the path has been shown for two seconds (at most a minute), and 40 clicks at least.
    while (clicks < 40 || !is_shown() || Clock::now() - shown() < std::chrono::seconds(2)) {
      if (Clock::now() - written > std::chrono::minutes(1)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms(random)));
      if (clicks % 5 == 4) {
        const int w = 1100 + 20 * (clicks % 7);
        QMetaObject::invokeMethod(
            &window, [&window, w] { window.resize(w, 900); }, Qt::QueuedConnection);
      }
      const bool before_shown = !is_shown();
      const uint32_t count = view.block()->stop_requests.load();
      const Clock::time_point clicked = Clock::now();
      QMetaObject::invokeMethod(stop, "click", Qt::QueuedConnection);
      while (view.block()->stop_requests.load() == count)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      (before_shown ? reading_ms : after_ms).push_back(Ms(Clock::now() - clicked));
      ++clicks;
    }
    QMetaObject::invokeMethod(
        &app, [] { QApplication::quit(); }, Qt::QueuedConnection);
  });
  app.exec();
  operator_thread.join();
  auto line = [](const char* what, std::vector<double> ms) {
    if (ms.empty()) return std::printf("    %-22s no click\n", what);
    std::sort(ms.begin(), ms.end());
    return std::printf("    %-20s worst %7.1f  95th %7.1f  median %5.1f ms  (%zu clicks)\n", what,
                       ms.back(), ms[ms.size() * 95 / 100], ms[ms.size() / 2], ms.size());
  };
  const auto [rss, peak] = Memory();
  std::printf("%ld records:\n", records);
  line("STOP while reading", reading_ms);
  line("STOP once shown", after_ms);
  if (is_shown())
    std::printf("    path shown %.0f ms after it was written\n", Ms(shown() - written));
  else
    std::printf("    path not shown within a minute\n");
  std::printf("    longest refresh (read, mirror, redraw) %.1f ms; the path drawn as %zu points\n",
              longest_refresh_ms, window.watch().plan_lines().points());
  std::printf("    console memory: resident %.0f MiB, peak %.0f MiB\n", rss, peak);
  std::fflush(stdout);
  gm::CloseStatusBlock();
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<long> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::atol(argv[i]));
  if (counts.size() == 1) return Measure(counts[0]);
  if (counts.empty()) counts = {100000, 1000000, 10000000};
  // One process per count: each one's memory is its own.
  int status = 0;
  for (long n : counts) {
    const std::string command = std::string(argv[0]) + " " + std::to_string(n);
    if (std::system(command.c_str()) != 0) status = 1;
  }
  return status;
}
