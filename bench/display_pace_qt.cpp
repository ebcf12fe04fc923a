// One marking run of many records on the real Qt window, timed: the program started as girdlemark
// starts it (the window on the Qt toolkit, on the platform QT_QPA_PLATFORM names, offscreen
// unless told), on the simulated station, at MarkDelay 1, RotDelay 0 and axis delays 1. Prints
// one line: the platform, the records, the run's seconds and what the window drew meanwhile (the
// routines' repaints and the time in them, the paints of the degree label Label1, the window's
// passes through its backing store) and the yields and the time in them. bench/display_pace.sh runs
// it on Xvfb and offscreen and gives the ratio of the two times.
//
//   QT_QPA_PLATFORM=offscreen bench_display_pace_qt [RECORDS]   (default 100000)
#include <QApplication>
#include <QEvent>
#include <QStyleFactory>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "files/paths.h"
#include "files/runtime_error.h"
#include "marking/marking_run.h"
#include "panel/qt_toolkit.h"
#include "ports/ports.h"
#include "ports/sim_station.h"
#include "record_pause_support.h"
#include "scratch_panel_qt.h"
#include "startup/startup.h"
#include "toolkit/toolkit.h"

namespace {

namespace fs = std::filesystem;
using gm::bench::Clock;

// Counts the events of one type an object receives.
class EventCount : public QObject {
 public:
  EventCount(QObject* watched, QEvent::Type type) : type_(type) {
    watched->installEventFilter(this);
  }
  uint64_t count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == type_) ++count;
    return false;
  }

 private:
  QEvent::Type type_;
};

// The Qt toolkit with the time spent in its repaints and in its yields summed.
class TimedToolkit : public gm::QtToolkit {
 public:
  Clock::duration in_repaints{}, in_yields{};
  void Repaint() override {
    Timed(in_repaints, [this] { QtToolkit::Repaint(); });
  }
  void ProcessEvents() override {
    Timed(in_yields, [this] { QtToolkit::ProcessEvents(); });
  }

 private:
  template <typename F>
  void Timed(Clock::duration& sum, F f) {
    const Clock::time_point start = Clock::now();
    f();
    sum += Clock::now() - start;
  }
};

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int records = argc > 1 ? std::atoi(argv[1]) : 100000;
  if (records < 2) {
    std::fprintf(stderr, "usage: %s [RECORDS >= 2]\n", argv[0]);
    return 2;
  }
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int qt_argc = 1;
  static char* qt_argv[] = {argv[0], nullptr};
  QApplication app(qt_argc, qt_argv);
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
    QApplication::setStyle(fusion);

  gm::bench::ScratchPanel<TimedToolkit> panel;
  if (!panel.Start(records)) return 1;
  const std::shared_ptr<TimedToolkit>& toolkit = panel.toolkit;
  // Shown and exposed, as before the operator's first click.
  for (int i = 0; i < 20; ++i) QApplication::processEvents();

  uint64_t repaints = 0;
  const int repaint_watch = gm::AddRepaintObserver([&] { ++repaints; });
  auto label1 =
      std::make_unique<EventCount>(toolkit->panel()->Control(gm::ControlId::Label1), QEvent::Paint);
  auto passes = std::make_unique<EventCount>(toolkit->panel(), QEvent::UpdateRequest);
  const uint64_t yields = gm::YieldCount();
  toolkit->in_repaints = toolkit->in_yields = {};
  const Clock::time_point start = Clock::now();
  gm::RunMarking();
  const double seconds = Seconds(Clock::now() - start);
  gm::RemoveObserver(repaint_watch);
  if (!gm::MarkingRunProblem().empty()) {
    std::fprintf(stderr, "%s\n", gm::MarkingRunProblem().c_str());
    return 1;
  }
  std::printf(
      "platform %s refresh %.1f Hz records %d run %.3f s repaints %llu (%.3f s) label1_paints %llu "
      "window_passes %llu yields %llu (%.3f s)\n",
      qPrintable(QGuiApplication::platformName()), 1 / Seconds(toolkit->RefreshInterval()), records,
      seconds, static_cast<unsigned long long>(repaints), Seconds(toolkit->in_repaints),
      static_cast<unsigned long long>(label1->count),
      static_cast<unsigned long long>(passes->count),
      static_cast<unsigned long long>(gm::YieldCount() - yields), Seconds(toolkit->in_yields));
  label1.reset();
  passes.reset();
  return 0;
}
