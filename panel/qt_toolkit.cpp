// The toolkit on Qt: each operation on the window MarkingPanel.
#include "panel/qt_toolkit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace gm {

namespace {

// The labels of the position display: a marking run changes them at every record.
bool IsPosition(ControlId id) {
  return id == ControlId::Label1 || id == ControlId::Label2 || id == ControlId::Label3;
}

// The pace where the screen names no refresh rate.
constexpr double kFallbackRefreshHz = 60;

}  // namespace

// While positions wait for their interval, the window's own drawing waits with them: Qt asks for
// it with an update request when a control is marked (a label's new text marks it), which would
// draw the positions at the very next yield. Such a request is held back until the interval has
// passed; Qt asks for no other until the window has drawn, which the toolkit then does itself,
// at the first yield or repaint after the interval, or when the timer finds the event loop
// turning (an operation that ended, or one that is waiting in a yield).
class QtToolkit::Pacer : public QObject {
 public:
  Pacer(QtToolkit& toolkit, QWidget* window) : QObject(window), toolkit_(toolkit), window_(window) {
    window->installEventFilter(this);
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
      toolkit_.DrawWaitingWhenDue();
      if (toolkit_.waiting_) Arm();
    });
  }

  // The timer set for the end of the interval. Every deferred repaint of a run asks again with
  // the same deadline (the last drawing's, which only a drawing moves, and that disarms): a timer
  // already set for it stands.
  void Arm() {
    const Clock::time_point deadline = toolkit_.last_drawn_ + Interval();
    if (timer_.isActive() && deadline == armed_for_) return;
    armed_for_ = deadline;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - toolkit_.Now()).count();
    timer_.start(static_cast<int>(std::clamp<decltype(ms)>(ms, 1, 1000)));
  }
  void Disarm() { timer_.stop(); }
  bool drawing = false;  // the toolkit's own drawing, which goes through

  // The refresh interval of the window's screen, asked of the screen once and kept until the
  // window moves to another screen, that screen's rate changes or it goes away.
  Clock::duration Interval() {
    if (interval_) return *interval_;
    const Clock::duration interval = IntervalOf(window_->screen());
    QWindow* handle = window_->windowHandle();
    if (!handle) return interval;  // not on a screen yet: nothing tells of a move, so not kept
    for (const QMetaObject::Connection& c : watching_) QObject::disconnect(c);
    watching_.clear();
    const auto forget = [this] { interval_.reset(); };
    watching_.push_back(QObject::connect(handle, &QWindow::screenChanged, this, forget));
    watching_.push_back(QObject::connect(handle, &QObject::destroyed, this, forget));
    if (QScreen* screen = handle->screen()) {
      watching_.push_back(QObject::connect(screen, &QScreen::refreshRateChanged, this, forget));
      watching_.push_back(QObject::connect(screen, &QObject::destroyed, this, forget));
    }
    interval_ = interval;
    return interval;
  }
  static Clock::duration IntervalOf(const QScreen* screen) {
    double hz = screen ? screen->refreshRate() : 0;
    if (!std::isfinite(hz) || hz < 1) hz = kFallbackRefreshHz;
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1 / hz));
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::UpdateRequest || drawing || !toolkit_.waiting_) return false;
    if (!toolkit_.IntervalPassed()) return true;
    // The interval has passed: this drawing brings the waiting positions to the screen.
    toolkit_.NoteDrawn();
    return false;
  }

 private:
  QtToolkit& toolkit_;
  QWidget* window_;
  QTimer timer_;
  Clock::time_point armed_for_{};
  std::optional<Clock::duration> interval_;
  std::vector<QMetaObject::Connection> watching_;
};

QtToolkit::QtToolkit() = default;
QtToolkit::~QtToolkit() {
  // The pacer reads the toolkit: it goes before the toolkit's members, the window after them.
  delete pacer_;
}

void QtToolkit::CreatePanel() {
  if (!pacer_) pacer_ = new Pacer(*this, &Panel());
  created_ = true;
}

MarkingPanel& QtToolkit::Panel() const {
  if (!panel_) panel_ = std::make_unique<MarkingPanel>();
  return *panel_;
}

void QtToolkit::ShowPanel() {
  MarkingPanel& panel = Panel();
  panel.show();
  panel.activateWindow();
  panel.Control(ControlId::Command1)->setFocus(Qt::ActiveWindowFocusReason);
}

void QtToolkit::SetCaption(ControlId id, const std::string& text) {
  Changed(id, Panel().SetCaption(id, text));
}
std::string QtToolkit::Caption(ControlId id) const {
  return Panel().Caption(id);
}
void QtToolkit::SetBackColor(ControlId id, Rgb colour) {
  Changed(id, Panel().SetBackColor(id, colour));
}
void QtToolkit::SetForeColor(ControlId id, Rgb colour) {
  Changed(id, Panel().SetForeColor(id, colour));
}
Rgb QtToolkit::BackColor(ControlId id) const {
  return Panel().BackColor(id);
}
Rgb QtToolkit::ForeColor(ControlId id) const {
  return Panel().ForeColor(id);
}
void QtToolkit::SetVisible(ControlId id, bool visible) {
  Changed(id, Panel().SetControlVisible(id, visible));
}
bool QtToolkit::Visible(ControlId id) const {
  return Panel().ControlVisible(id);
}
void QtToolkit::SetEnabled(ControlId id, bool enabled) {
  Changed(id, Panel().SetControlEnabled(id, enabled));
}
bool QtToolkit::Enabled(ControlId id) const {
  return Panel().ControlEnabled(id);
}

void QtToolkit::Changed(ControlId id, bool changed) {
  if (changed && std::find(changed_.begin(), changed_.end(), id) == changed_.end())
    changed_.push_back(id);
}

void QtToolkit::MoveFocus(ControlId id) {
  MarkingPanel& panel = Panel();
  QWidget* w = panel.Control(id);
  if (!w) return;
  // Both ends of the move draw their focus anew.
  const ControlId from = panel.IdOf(panel.focusWidget());
  w->setFocus(Qt::OtherFocusReason);
  if (from != ControlId::None) Changed(from, from != id);
  Changed(id, from != id);
}

ControlId QtToolkit::Focused() const {
  // The window's focus control, also while another window is active.
  return Panel().IdOf(Panel().focusWidget());
}

QtToolkit::Clock::duration QtToolkit::RefreshInterval() const {
  if (pacer_) return pacer_->Interval();
  return Pacer::IntervalOf(panel_ ? panel_->screen() : nullptr);
}

bool QtToolkit::IntervalPassed() const {
  return Now() - last_drawn_ >= RefreshInterval();
}

void QtToolkit::Repaint() {
  if (!created_) return;
  MarkingPanel& panel = *panel_;
  // A window not on the screen draws nothing now; it is drawn whole when it shows.
  if (!panel.isVisible() || !panel.testAttribute(Qt::WA_Mapped)) {
    changed_.clear();
    waiting_ = false;
    pacer_->Disarm();
    return;
  }
  // The paint handler first, so that what it changes (the focus box's enabled state) is drawn
  // in this pass too.
  MarkingPanel::RunPaintHandler();
  // Every control that changed is marked for drawing (Qt marks most changes itself); a hidden
  // one left its place to its container, which Qt marked when it was hidden.
  bool positions = false, others = false;
  for (ControlId id : changed_) {
    (IsPosition(id) ? positions : others) = true;
    if (QWidget* w = panel.Control(id); w->isVisible()) w->update();
  }
  changed_.clear();
  if (!positions && !others) {
    // Nothing new to show: the window stands as drawn, or as it waits to be drawn.
    DrawWaitingWhenDue();
    return;
  }
  if (!others && yielded_since_drawn_ && !IntervalPassed()) {
    waiting_ = true;
    pacer_->Arm();
    return;
  }
  Draw();
}

void QtToolkit::NoteDrawn() {
  waiting_ = false;
  pacer_->Disarm();
  last_drawn_ = Now();
  yielded_since_drawn_ = false;
}

void QtToolkit::Draw() {
  NoteDrawn();
  // Draws everything marked, the changed controls and whatever else waits, in one pass into the
  // window's backing store, and brings it to the screen; the rest of the window stands as drawn.
  // (A repaint() of the window draws its whole background too; a repaint() of each control
  // draws and flushes once per control.)
  QEvent request(QEvent::UpdateRequest);
  pacer_->drawing = true;
  QCoreApplication::sendEvent(panel_.get(), &request);
  pacer_->drawing = false;
}

void QtToolkit::DrawWaitingWhenDue() {
  if (!waiting_ || !IntervalPassed()) return;
  if (panel_->isVisible() && panel_->testAttribute(Qt::WA_Mapped)) {
    Draw();
  } else {
    waiting_ = false;
    pacer_->Disarm();
  }
}

void QtToolkit::ProcessEvents() {
  if (created_) DrawWaitingWhenDue();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  yielded_since_drawn_ = true;
}

namespace {

bool IsInput(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
      return true;
    default:
      return false;
  }
}

// Installed on the application for one look: the filter installed last sees every event first,
// at the window before its widgets.
class EscLook : public QObject {
 public:
  bool found = false;
  std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> held;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (!IsInput(type)) return false;
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease ||
        type == QEvent::ShortcutOverride) {
      if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        if (type == QEvent::KeyPress) found = true;
        return true;
      }
    }
    held.emplace_back(watched, std::unique_ptr<QEvent>(event->clone()));
    return true;
  }
};

}  // namespace

bool QtToolkit::TakeWaitingEsc() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || !created_) return false;
  EscLook look;
  app->installEventFilter(&look);
  QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
  app->removeEventFilter(&look);
  for (auto& [receiver, event] : look.held)
    if (receiver) QCoreApplication::postEvent(receiver, event.release());
  return look.found;
}

namespace {
QRect ScreenArea(const MarkingPanel& panel) {
  QScreen* s = panel.screen();
  return s ? s->geometry() : QRect(0, 0, 1920, 1080);
}
}  // namespace

double QtToolkit::ScreenWidthTwips() const {
  return Panel().TwipsX(ScreenArea(Panel()).width());
}
double QtToolkit::ScreenHeightTwips() const {
  return Panel().TwipsY(ScreenArea(Panel()).height());
}
double QtToolkit::PanelWidthTwips() const {
  // The outer size, border and title bar included once the window system has framed it.
  return Panel().TwipsX(Panel().frameGeometry().width());
}
double QtToolkit::PanelHeightTwips() const {
  return Panel().TwipsY(Panel().frameGeometry().height());
}
void QtToolkit::PlacePanelTwips(double left, double top) {
  MarkingPanel& panel = Panel();
  panel.move(ScreenArea(panel).topLeft() + QPoint(panel.PixelsX(left), panel.PixelsY(top)));
}

}  // namespace gm
