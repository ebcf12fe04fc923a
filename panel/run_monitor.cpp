// The run monitor's window: when it refreshes its RunWatch and redraws. The drawing is in
// run_monitor_drawing.cpp.
#include "panel/run_monitor.h"

#include <QTimer>

#include "panel/panel_icon.h"
#include "platform/toolkit.h"

namespace gm {

using Clock = std::chrono::steady_clock;

RunMonitor::RunMonitor(std::shared_ptr<SimulatedStation> station, bool interlock_on,
                       QWidget* parent)
    : QWidget(parent), watch_(std::move(station), interlock_on) {
  setWindowTitle(interlock_on ? QStringLiteral("Run Monitor - DRY RUN, laser held off")
                              : QStringLiteral("Run Monitor"));
  setWindowIcon(PanelIcon());
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(1000, 640);
  setMinimumSize(760, 480);
  repaint_observer_ = AddRepaintObserver([this] { OnRoutineEvent(); });
  yield_observer_ = AddYieldObserver([this](uint64_t) { OnRoutineEvent(); });
  Refresh(Clock::now());
}

RunMonitor::~RunMonitor() {
  RemoveObserver(repaint_observer_);
  RemoveObserver(yield_observer_);
}

void RunMonitor::Refresh(Clock::time_point now) {
  ++refreshes_;
  watch_.Update(now);
}

void RunMonitor::OnRoutineEvent() {
  if (watch_.has_station()) watch_.CatchRunStart();
  const Clock::time_point now = Clock::now();
  if (now - last_refresh_ < kRefreshInterval) {
    // The last change before the machine comes to rest (the laser off, the run over) must not
    // stay unseen: one refresh follows when the event loop next runs, after the interval.
    if (!trailing_refresh_) {
      trailing_refresh_ = true;
      auto wait =
          std::chrono::ceil<std::chrono::milliseconds>(kRefreshInterval - (now - last_refresh_));
      QTimer::singleShot(static_cast<int>(wait.count()), this, [this] {
        trailing_refresh_ = false;
        try {
          RefreshNow();
        } catch (...) {
        }
      });
    }
    return;
  }
  last_refresh_ = now;
  // Whatever goes wrong in the monitor stays in the monitor: the routine it watches goes on.
  try {
    Refresh(now);
    if (isVisible()) repaint();
  } catch (...) {
  }
}

void RunMonitor::RefreshNow() {
  last_refresh_ = Clock::now();
  Refresh(last_refresh_);
  if (isVisible()) repaint();
}

}  // namespace gm
