// MarkingPanel: its controls built from the design table, its events wired to the handlers.
#include "panel/marking_panel.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QScreen>

#include <algorithm>
#include <vector>

#include "motion/focus_adjust.h"
#include "panel/commands/button_clicks.h"
#include "panel/commands/command_keys.h"
#include "panel/control_widgets.h"
#include "panel/error_report.h"
#include "panel/panel_icon.h"
#include "ports/termination.h"
#include "toolkit/toolkit.h"

namespace gm {

namespace {

constexpr double kTwipsPerInch = 1440.0;
// The window's own font, for the controls that have none of their own.
constexpr double kDefaultFontPoints = 8.25;

// The panel's text in the installed face first, then the design face and its later TrueType
// form where a system has them, and the system's sans serif where none is installed. The
// position labels ask for the narrow face of the same family first.
QFont DesignFont(double points, bool bold, bool narrow) {
  QStringList families;
  if (narrow) families << QString::fromLatin1(kPositionFontFace);
  families << QString::fromLatin1(kPanelFontFace) << QString::fromLatin1(kDesignFontFace)
           << QStringLiteral("Microsoft Sans Serif");
  QFont font;
  font.setFamilies(families);
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

// The position labels: they show numbers only and are redrawn at every record of a marking run.
// Their text is laid out without shaping and drawn as one line, the cheaper ways (a number has
// no place to break a line, and digits, signs and points no kerning): they look the same.
bool ShowsNumbersOnly(ControlId id) {
  return id == ControlId::Label1 || id == ControlId::Label2 || id == ControlId::Label3;
}

// The status line shows its whole caption within its size, in a smaller type where it must,
// down to a size that still reads at arm's length.
constexpr double kStatusFloorPoints = 6.0;
bool ShowsWholeText(ControlId id) {
  return id == ControlId::Label7;
}

bool IsOperatorInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
      return true;
    default:
      return false;
  }
}

QColor ToQColor(Rgb c) {
  return QColor(c.r, c.g, c.b);
}
Rgb ToRgb(const QColor& c) {
  return Rgb{c.red(), c.green(), c.blue()};
}

// Palette roles that carry a control's background and text colour, by kind.
QPalette::ColorRole BackRole(ControlKind kind) {
  switch (kind) {
    case ControlKind::Button:
      return QPalette::Button;
    case ControlKind::TextBox:
      return QPalette::Base;
    default:
      return QPalette::Window;
  }
}
QPalette::ColorRole ForeRole(ControlKind kind) {
  switch (kind) {
    case ControlKind::Button:
      return QPalette::ButtonText;
    case ControlKind::TextBox:
      return QPalette::Text;
    default:
      return QPalette::WindowText;
  }
}

}  // namespace

QString ShownLabelText(const QString& caption) {
  QString shown;
  shown.reserve(caption.size());
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] == u'&') {
      // "&&" is one literal ampersand; "&x" marks x as the access key and shows x.
      if (i + 1 < caption.size() && caption[i + 1] == u'&') {
        shown += u'&';
        ++i;
      }
      continue;
    }
    shown += caption[i];
  }
  return shown;
}

MarkingPanel::MarkingPanel() : QWidget(nullptr) {
  if (QScreen* s = screen()) {
    dpi_x_ = s->logicalDotsPerInchX();
    dpi_y_ = s->logicalDotsPerInchY();
  }
  setObjectName(QStringLiteral("MarkingPanel"));
  setWindowTitle(QString::fromLatin1(kPanelTitle));
  setWindowIcon(PanelIcon());
  setFont(DesignFont(kDefaultFontPoints, false, false));
  setFixedSize(PixelsX(kPanelClientWidthTwips), PixelsY(kPanelClientHeightTwips));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, ToQColor(colours::kButtonFace));
  palette.setColor(QPalette::WindowText, ToQColor(colours::kWindowText));
  setPalette(palette);
  setAutoFillBackground(true);
  Build();
  WireEvents();
  SetTabOrder();
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

int MarkingPanel::PixelsX(double twips) const {
  return qRound(twips * dpi_x_ / kTwipsPerInch);
}
int MarkingPanel::PixelsY(double twips) const {
  return qRound(twips * dpi_y_ / kTwipsPerInch);
}
double MarkingPanel::TwipsX(double pixels) const {
  return pixels * kTwipsPerInch / dpi_x_;
}
double MarkingPanel::TwipsY(double pixels) const {
  return pixels * kTwipsPerInch / dpi_y_;
}

void MarkingPanel::Build() {
  // Frames first: the controls inside them are placed relative to them.
  for (const ControlDesign& d : PanelDesign())
    if (d.kind == ControlKind::Frame) controls_[d.id] = MakeControl(d);
  for (const ControlDesign& d : PanelDesign())
    if (d.kind != ControlKind::Frame) controls_[d.id] = MakeControl(d);
}

QWidget* MarkingPanel::MakeControl(const ControlDesign& d) {
  QWidget* parent = d.parent == ControlId::None ? this : controls_.at(d.parent);
  QWidget* widget = nullptr;
  switch (d.kind) {
    case ControlKind::Frame:
      widget = new QGroupBox(parent);
      widget->setFocusPolicy(Qt::NoFocus);
      break;
    case ControlKind::Button:
      widget = new PanelButton(parent);
      widget->setFocusPolicy(Qt::StrongFocus);
      break;
    case ControlKind::Label: {
      auto* label = new KeyLabel(parent);
      label->setTextFormat(Qt::PlainText);
      // A caption longer than the label goes on over further lines, broken between words.
      label->setWordWrap(true);
      label->setAlignment((d.align_right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
      label->setFocusPolicy(Qt::NoFocus);
      label->SetSingleLineDrawing(ShowsNumbersOnly(d.id));
      if (ShowsWholeText(d.id)) label->SetShowsWholeText(kStatusFloorPoints);
      widget = label;
      break;
    }
    case ControlKind::TextBox:
      widget = new PanelTextBox(parent);
      widget->setFocusPolicy(Qt::StrongFocus);
      break;
  }
  widget->setObjectName(QString::fromLatin1(d.name));
  widget->setGeometry(PixelsX(d.left), PixelsY(d.top), PixelsX(d.width), PixelsY(d.height));
  if (d.font_points > 0) {
    QFont font = DesignFont(d.font_points, d.bold, ShowsNumbersOnly(d.id));
    if (ShowsNumbersOnly(d.id)) font.setStyleStrategy(QFont::PreferNoShaping);
    widget->setFont(font);
  }
  widget->setAutoFillBackground(true);
  widget->setToolTip(QString::fromLatin1(d.tooltip));
  controls_[d.id] = widget;
  SetCaption(d.id, d.caption);
  SetBackColor(d.id, d.back);
  SetForeColor(d.id, d.fore);
  widget->setEnabled(d.enabled);
  if (!d.visible) widget->hide();
  return widget;
}

void MarkingPanel::WireEvents() {
  auto button = [this](ControlId id) { return static_cast<PanelButton*>(controls_.at(id)); };
  auto label = [this](ControlId id) { return static_cast<KeyLabel*>(controls_.at(id)); };
  auto on_click = [&](ControlId id, void (*handler)()) {
    connect(button(id), &QPushButton::clicked, this, [handler] { RunGuarded(handler); });
  };
  on_click(ControlId::Command1, Command1Click);
  on_click(ControlId::Command2, Command2Click);
  on_click(ControlId::Command3, Command3Click);
  on_click(ControlId::Command6, Command6Click);
  on_click(ControlId::Command7, Command7Click);

  // Characters typed on these four buttons are commands; Command7 passes nothing on.
  for (ControlId id :
       {ControlId::Command1, ControlId::Command2, ControlId::Command3, ControlId::Command6}) {
    button(id)->SetKeyHandler([](int16_t code) {
      int16_t copy = code;
      RunGuarded([copy] { ForwardKeyToCommands(copy); });
    });
  }

  auto on_label = [&](ControlId id, void (*handler)()) {
    label(id)->SetClickHandler([handler] { RunGuarded(handler); });
  };
  on_label(ControlId::Label8, Label8Click);
  on_label(ControlId::Label9, Label9Click);
  on_label(ControlId::Label10, Label10Click);
  on_label(ControlId::Label11, Label11Click);
  on_label(ControlId::Label12, Label12Click);

  // Every change of a text box's text, typed or set, goes to the change handler.
  for (ControlId id : {ControlId::Text1, ControlId::Text2, ControlId::Text3, ControlId::Text4}) {
    connect(static_cast<QLineEdit*>(controls_.at(id)), &QLineEdit::textChanged, this, [id] {
      const auto& changed = CurrentPanelHandlers().text_changed;
      if (changed) RunGuarded([&] { changed(id); });
    });
  }
  static_cast<PanelTextBox*>(controls_.at(ControlId::Text4))->SetKeyHandler([](int16_t code) {
    RunGuarded([code] { Text4KeyPress(code); });
  });
}

void MarkingPanel::SetTabOrder() {
  // Only buttons and text boxes take the focus; Tab walks them by tab index and passes over
  // the hidden and disabled ones.
  std::vector<const ControlDesign*> order;
  for (const ControlDesign& d : PanelDesign())
    if (d.kind == ControlKind::Button || d.kind == ControlKind::TextBox) order.push_back(&d);
  std::sort(order.begin(), order.end(), [](const ControlDesign* a, const ControlDesign* b) {
    return a->tab_index < b->tab_index;
  });
  for (size_t i = 1; i < order.size(); ++i)
    QWidget::setTabOrder(controls_.at(order[i - 1]->id), controls_.at(order[i]->id));
}

QWidget* MarkingPanel::Control(ControlId id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second;
}

ControlId MarkingPanel::IdOf(const QWidget* widget) const {
  for (const auto& [id, w] : controls_)
    if (w == widget) return id;
  return ControlId::None;
}

bool MarkingPanel::SetCaption(ControlId id, const std::string& text) {
  QWidget* w = controls_.at(id);
  const ControlKind kind = DesignOf(id).kind;
  if (kind == ControlKind::TextBox) {
    auto* box = static_cast<QLineEdit*>(w);
    const QString caption = QString::fromStdString(text);
    const bool changed = box->text() != caption;
    box->setText(caption);  // its change handler runs on a change
    return changed;
  }
  auto known = captions_.find(id);
  if (known != captions_.end() && known->second == text) return false;
  captions_[id] = text;
  const QString caption = QString::fromStdString(text);
  switch (kind) {
    case ControlKind::Frame:
      static_cast<QGroupBox*>(w)->setTitle(caption);
      break;
    case ControlKind::Button:
      static_cast<QPushButton*>(w)->setText(caption);
      break;
    case ControlKind::Label: {
      const QString shown = ShownLabelText(caption);
      static_cast<QLabel*>(w)->setText(shown);
      // Where a caption may be drawn smaller, the tooltip holds it as it reads.
      if (ShowsWholeText(id)) w->setToolTip(shown);
      break;
    }
    case ControlKind::TextBox:
      break;
  }
  return true;
}

std::string MarkingPanel::Caption(ControlId id) const {
  if (DesignOf(id).kind == ControlKind::TextBox)
    return static_cast<QLineEdit*>(controls_.at(id))->text().toStdString();
  auto known = captions_.find(id);
  return known == captions_.end() ? std::string() : known->second;
}

bool MarkingPanel::SetBackColor(ControlId id, Rgb colour) {
  auto known = back_colours_.find(id);
  if (known != back_colours_.end() && known->second == colour) return false;
  back_colours_[id] = colour;
  QWidget* w = controls_.at(id);
  QPalette palette = w->palette();
  palette.setColor(BackRole(DesignOf(id).kind), ToQColor(colour));
  w->setPalette(palette);
  return true;
}

bool MarkingPanel::SetForeColor(ControlId id, Rgb colour) {
  auto known = fore_colours_.find(id);
  if (known != fore_colours_.end() && known->second == colour) return false;
  fore_colours_[id] = colour;
  QWidget* w = controls_.at(id);
  QPalette palette = w->palette();
  // Disabled controls keep the style's greyed text.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
    palette.setColor(group, ForeRole(DesignOf(id).kind), ToQColor(colour));
  w->setPalette(palette);
  return true;
}

Rgb MarkingPanel::BackColor(ControlId id) const {
  return ToRgb(controls_.at(id)->palette().color(QPalette::Active, BackRole(DesignOf(id).kind)));
}

Rgb MarkingPanel::ForeColor(ControlId id) const {
  return ToRgb(controls_.at(id)->palette().color(QPalette::Active, ForeRole(DesignOf(id).kind)));
}

bool MarkingPanel::SetControlVisible(ControlId id, bool visible) {
  if (ControlVisible(id) == visible) return false;
  controls_.at(id)->setVisible(visible);
  return true;
}

bool MarkingPanel::ControlVisible(ControlId id) const {
  // The control's own setting: a control not hidden on purpose shows with its window.
  const QWidget* w = controls_.at(id);
  return !(w->testAttribute(Qt::WA_WState_ExplicitShowHide) &&
           w->testAttribute(Qt::WA_WState_Hidden));
}

bool MarkingPanel::SetControlEnabled(ControlId id, bool enabled) {
  const bool changed = ControlEnabled(id) != enabled;
  controls_.at(id)->setEnabled(enabled);
  return changed;
}

bool MarkingPanel::ControlEnabled(ControlId id) const {
  return !controls_.at(id)->testAttribute(Qt::WA_ForceDisabled);
}

void MarkingPanel::RunPaintHandler() {
  const auto& paint = CurrentPanelHandlers().paint;
  if (paint) RunGuarded(paint);
}

void MarkingPanel::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  RunPaintHandler();
}

void MarkingPanel::closeEvent(QCloseEvent* event) {
  event->accept();
  UnloadAndEnd();
}

bool MarkingPanel::eventFilter(QObject* watched, QEvent* event) {
  if (TerminationNoticed() && IsOperatorInput(event->type())) return true;
  if (event->type() == QEvent::KeyPress && watched == KeyReceiver() &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !ForwardsKeys(watched)) {
    // Esc stops whatever runs, wherever the focus is: on the focus box, on "&Reset
    // Parameters" or on no control at all it is the dispatcher's Esc too. The control still
    // gets the key.
    RunGuarded([] { ForwardKeyToCommands(27); });
  }
  return QWidget::eventFilter(watched, event);
}

QObject* MarkingPanel::KeyReceiver() {
  // A key goes to the control with the focus, else to the window; propagated to the parents
  // it is seen here again, but not as theirs.
  QWidget* focused = focusWidget();
  return focused ? focused : this;
}

bool MarkingPanel::ForwardsKeys(const QObject* receiver) const {
  // These buttons pass every key to the dispatcher themselves.
  for (ControlId id :
       {ControlId::Command1, ControlId::Command2, ControlId::Command3, ControlId::Command6})
    if (receiver == controls_.at(id)) return true;
  return false;
}

}  // namespace gm
