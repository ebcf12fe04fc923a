// The toolkit on Qt: each operation on the window MarkingPanel.
#include "panel/qt_toolkit.h"

#include <QCoreApplication>
#include <QScreen>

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
  Panel().SetCaption(id, text);
}
std::string QtToolkit::Caption(ControlId id) const {
  return Panel().Caption(id);
}
void QtToolkit::SetBackColor(ControlId id, Rgb colour) {
  Panel().SetBackColor(id, colour);
}
void QtToolkit::SetForeColor(ControlId id, Rgb colour) {
  Panel().SetForeColor(id, colour);
}
Rgb QtToolkit::BackColor(ControlId id) const {
  return Panel().BackColor(id);
}
Rgb QtToolkit::ForeColor(ControlId id) const {
  return Panel().ForeColor(id);
}
void QtToolkit::SetVisible(ControlId id, bool visible) {
  Panel().SetControlVisible(id, visible);
}
bool QtToolkit::Visible(ControlId id) const {
  return Panel().ControlVisible(id);
}
void QtToolkit::SetEnabled(ControlId id, bool enabled) {
  Panel().SetControlEnabled(id, enabled);
}
bool QtToolkit::Enabled(ControlId id) const {
  return Panel().ControlEnabled(id);
}

void QtToolkit::MoveFocus(ControlId id) {
  if (QWidget* w = Panel().Control(id)) w->setFocus(Qt::OtherFocusReason);
}

ControlId QtToolkit::Focused() const {
  // The window's focus control, also while another window is active.
  return Panel().IdOf(Panel().focusWidget());
}

void QtToolkit::Repaint() {
  if (created_) panel_->repaint();
}

void QtToolkit::ProcessEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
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
