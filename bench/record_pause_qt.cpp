// The pause at a record boundary of the marking run on the real Qt window: from the last step of
// one segment to the first step of the next (the position display and its repaint, the yield,
// reading the next record), next to the time of one step inside a segment. The program started
// as girdlemark starts it (the window on the Qt toolkit, offscreen unless QT_QPA_PLATFORM says
// otherwise), on the simulated station, then marking runs on a closed path at MarkDelay 1,
// RotDelay 0 and axis delays 1; prints microseconds.
//
//   QT_QPA_PLATFORM=offscreen bench_record_pause_qt [RUNS [RECORDS]]   (default 3 runs of 1500)
#include <QApplication>
#include <QEvent>
#include <QStyleFactory>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/machine_state.h"
#include "core/record_writer.h"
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
using gm::bench::Micros;
using gm::bench::Report;
using gm::bench::WritePath;

enum class Kind { Step, Repaint, Yield };
struct Event {
  Clock::time_point at;  // a step's time; a repaint's or a yield's end
  Kind kind;
  Clock::duration took{};  // a repaint's or a yield's duration
};

// The Qt toolkit with its repaints and yields timed while the laser fires, and a note of which of
// the two is running.
class TimedToolkit : public gm::QtToolkit {
 public:
  enum class Phase { Other, Repaint, Yield };
  std::vector<Event>* events = nullptr;
  const gm::SimulatedStation* station = nullptr;
  Phase phase = Phase::Other;

  void Repaint() override {
    Timed(Kind::Repaint, Phase::Repaint, [this] { QtToolkit::Repaint(); });
  }
  void ProcessEvents() override {
    Timed(Kind::Yield, Phase::Yield, [this] { QtToolkit::ProcessEvents(); });
  }

 private:
  template <typename F>
  void Timed(Kind kind, Phase p, F f) {
    const Phase outer = phase;
    phase = p;
    const Clock::time_point start = Clock::now();
    f();
    const Clock::time_point end = Clock::now();
    phase = outer;
    if (events && station && station->laser_firing()) events->push_back({end, kind, end - start});
  }
};

// Calls back at every paint event of one widget.
class PaintWatch : public QObject {
 public:
  PaintWatch(QWidget* widget, std::function<void()> on_paint) : on_paint_(std::move(on_paint)) {
    widget->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) on_paint_();
    return false;
  }

 private:
  std::function<void()> on_paint_;
};

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
  const int records = argc > 2 ? std::atoi(argv[2]) : 1500;
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int qt_argc = 1;
  static char* qt_argv[] = {argv[0], nullptr};
  QApplication app(qt_argc, qt_argv);
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
    QApplication::setStyle(fusion);

  gm::bench::ScratchPanel<TimedToolkit> panel;
  if (!panel.Start(records)) return 1;
  const std::shared_ptr<gm::SimulatedStation>& station = panel.station;
  const std::shared_ptr<TimedToolkit>& toolkit = panel.toolkit;
  QApplication::processEvents();  // shown and exposed, as before the operator's first click

  std::vector<double> pauses, steps, repaints, yields;
  // Label1 (the degree) changes at every record: its paints inside a repaint and in a yield.
  uint64_t paints_in_repaint = 0, paints_in_yield = 0;
  PaintWatch label1(toolkit->panel()->Control(gm::ControlId::Label1), [&] {
    if (!station->laser_firing()) return;
    if (toolkit->phase == TimedToolkit::Phase::Repaint) ++paints_in_repaint;
    if (toolkit->phase == TimedToolkit::Phase::Yield) ++paints_in_yield;
  });
  // Every widget of the window (the window too): the paints inside repaints.
  uint64_t widget_paints_in_repaint = 0;
  std::vector<std::unique_ptr<PaintWatch>> all;
  QList<QWidget*> widgets = toolkit->panel()->findChildren<QWidget*>();
  widgets.push_back(toolkit->panel());
  for (QWidget* w : widgets) {
    all.push_back(std::make_unique<PaintWatch>(w, [&] {
      if (station->laser_firing() && toolkit->phase == TimedToolkit::Phase::Repaint)
        ++widget_paints_in_repaint;
    }));
  }
  uint64_t display_repaints = 0;
  for (int run = 0; run < runs; ++run) {
    std::vector<Event> events;
    events.reserve(1 << 20);
    toolkit->events = &events;
    toolkit->station = station.get();
    std::array<int32_t, 3> last{};
    station->SetChangeObserver([&] {
      Clock::time_point now = Clock::now();
      std::array<int32_t, 3> pos = {station->position(gm::SimAxis::Rotation),
                                    station->position(gm::SimAxis::Height),
                                    station->position(gm::SimAxis::Focus)};
      if (pos != last && station->laser_firing()) events.push_back({now, Kind::Step});
      last = pos;
    });

    gm::RunMarking();
    station->SetChangeObserver(nullptr);
    toolkit->events = nullptr;
    if (!gm::MarkingRunProblem().empty()) {
      std::fprintf(stderr, "%s\n", gm::MarkingRunProblem().c_str());
      all.clear();
      return 1;
    }

    // With the laser firing, the path's only repaints are those of the position display, and
    // between two of them lie the steps of one segment. A boundary pause runs from the last step
    // before a repaint to the first step after it; segments without a step (equal records) are
    // left out, their pause spans two records. The record's yield is the one after the repaint.
    const Event* last_step = nullptr;
    int repaints_between = 0;
    Clock::duration repaint{}, record_yield{};
    for (const Event& e : events) {
      if (e.kind == Kind::Repaint) {
        ++display_repaints;
        ++repaints_between;
        repaint = e.took;
        record_yield = {};
        continue;
      }
      if (e.kind == Kind::Yield) {
        if (repaints_between == 1 && record_yield == Clock::duration{}) record_yield = e.took;
        continue;
      }
      if (last_step && repaints_between == 0) steps.push_back(Micros(e.at - last_step->at));
      if (last_step && repaints_between == 1) {
        pauses.push_back(Micros(e.at - last_step->at));
        repaints.push_back(Micros(repaint));
        yields.push_back(Micros(record_yield));
      }
      repaints_between = 0;
      last_step = &e;
    }
  }

  std::printf(
      "record pause on the Qt window (%s), MarkDelay 1, RotDelay 0, axis delays 1, "
      "%d runs of %d records\n",
      qPrintable(QGuiApplication::platformName()), runs, records);
  Report("step to step inside a segment", steps);
  Report("record boundary (last step to first)", pauses);
  Report("  of which the display's repaint", repaints);
  Report("  of which the record's yield", yields);
  if (display_repaints > 0) {
    std::printf("Label1 paints per position display: %.2f inside repaints, %.2f inside yields\n",
                double(paints_in_repaint) / display_repaints,
                double(paints_in_yield) / display_repaints);
    std::printf("widgets painted per position display: %.2f\n",
                double(widget_paints_in_repaint) / display_repaints);
  }
  all.clear();
  return 0;
}
