// The toolkit on Qt: each operation on the window MarkingPanel.
#include "panel/qt_toolkit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace gm {

QtToolkit::QtToolkit() = default;
QtToolkit::~QtToolkit() = default;

void QtToolkit::CreatePanel() {
  Panel();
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
  if (QWidget* w = Panel().Control(id)) w->setFocus(Qt::OtherFocusReason);
}

ControlId QtToolkit::Focused() const {
  // The window's focus control, also while another window is active.
  return Panel().IdOf(Panel().focusWidget());
}

void QtToolkit::Repaint() {
  if (!created_) return;
  MarkingPanel& panel = *panel_;
  // A window not on the screen draws nothing now; it is drawn whole when it shows.
  if (!panel.isVisible() || !panel.testAttribute(Qt::WA_Mapped)) {
    changed_.clear();
    return;
  }
  // The paint handler first, so that what it changes (the focus box's enabled state) is drawn
  // in this pass too.
  MarkingPanel::RunPaintHandler();
  // Every control that changed is marked for drawing (Qt marks most changes itself); a hidden
  // one left its place to its container, which Qt marked when it was hidden.
  for (ControlId id : changed_)
    if (QWidget* w = panel.Control(id); w->isVisible()) w->update();
  changed_.clear();
  // Draws everything marked, the changed controls and whatever else waits, in one pass into the
  // window's backing store, and brings it to the screen; the rest of the window stands as drawn.
  // (A repaint() of the window draws its whole background too; a repaint() of each control
  // draws and flushes once per control.)
  QEvent request(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(&panel, &request);
}

void QtToolkit::ProcessEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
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
