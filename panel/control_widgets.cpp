// The panel's event-carrying widgets: key forwarding of buttons and text boxes, label clicks.
#include "panel/control_widgets.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTextLayout>
#include <QtMath>

namespace gm {

namespace {

// `text` laid out in `font` over lines `width` pixels wide, broken between words and, within a
// word longer than a line, anywhere; lines follow one another at the font's line spacing, as
// QPainter::drawText spaces them. Gives the height the lines take.
qreal LayOutWrapped(QTextLayout& layout, qreal width, Qt::Alignment alignment) {
  QTextOption option(alignment & Qt::AlignHorizontal_Mask);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  const qreal leading = QFontMetricsF(layout.font()).leading();
  qreal height = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    if (line.lineNumber() > 0) height += leading;
    line.setPosition(QPointF(0, height));
    height += line.height();
  }
  layout.endLayout();
  return height;
}

}  // namespace

std::optional<int16_t> CharacterCode(const QKeyEvent& event) {
  // Alt and Meta combinations are access keys or belong to the window system: they type nothing.
  if (event.modifiers() & (Qt::AltModifier | Qt::MetaModifier)) return std::nullopt;
  switch (event.key()) {
    case Qt::Key_Escape:
      return 27;
    case Qt::Key_Space:
      return 32;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return 13;
    default:
      break;
  }
  const QString text = event.text();
  if (text.isEmpty()) return std::nullopt;
  return static_cast<int16_t>(text.at(0).unicode());
}

PanelButton::PanelButton(QWidget* parent) : QPushButton(parent) {
  setAutoDefault(false);
}

void PanelButton::keyPressEvent(QKeyEvent* event) {
  if (key_handler_) {
    // The handler gets its own copy of the code: whatever it does, the button still sees the key.
    if (std::optional<int16_t> code = CharacterCode(*event)) key_handler_(*code);
  }
  QPushButton::keyPressEvent(event);
}

void PanelButton::mouseDoubleClickEvent(QMouseEvent* event) {
  // The toolkit's default makes the second press of a double-click a press, and its release a
  // second click.
  event->accept();
}

void PanelButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  const QString caption = option.text;
  // The focus is always marked: keys typed go to the focused button as commands.
  if (option.state & QStyle::State_HasFocus) option.state |= QStyle::State_KeyboardFocusChange;
  // The style draws the face and the focus frame; the caption is drawn here, wrapped.
  option.text.clear();
  painter.drawControl(QStyle::CE_PushButton, option);
  QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
  if (isDown()) {
    area.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                   style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
  }
  int flags = Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
  if (!style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this))
    flags |= Qt::TextHideMnemonic;
  painter.drawItemText(area, flags, option.palette, isEnabled(), caption, QPalette::ButtonText);
}

KeyLabel::KeyLabel(QWidget* parent) : QLabel(parent) {}

bool KeyLabel::DrawsAsSingleLine() const {
  if (!single_line_ || !isEnabled() || textFormat() != Qt::PlainText || frameShape() != NoFrame ||
      margin() != 0 || indent() > 0 ||
      (textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard)))
    return false;
  if ((alignment() & (Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask)) !=
      (Qt::AlignLeft | Qt::AlignTop))
    return false;
  // A number offers no place to break a line: the label shows it on one line whether or not it
  // fits, cut off at the label's edge where it is wider.
  for (QChar c : text()) {
    const char16_t u = c.unicode();
    if (!((u >= u'0' && u <= u'9') || u == u'.' || u == u'-' || u == u'+' || u == u'E' ||
          u == u'e'))
      return false;
  }
  return true;
}

void KeyLabel::SetSingleLineDrawing(bool on) {
  single_line_ = on;
  // Such a label fills its own background, in the same pass as its text: one painter less.
  setAttribute(Qt::WA_OpaquePaintEvent, on);
}

void KeyLabel::SetShowsWholeText(double floor_points) {
  whole_text_floor_ = floor_points;
  update();
}

QFont KeyLabel::ShownFont() const {
  if (whole_text_floor_ <= 0) return font();
  const QString shown = text();
  const QSize size = contentsRect().size();
  if (fitted_points_ > 0 && shown == fitted_text_ && font() == fitted_for_ && size == fitted_in_) {
    QFont fitted = font();
    fitted.setPointSizeF(fitted_points_);
    return fitted;
  }
  // Each size is tried from the label's own down, a quarter point at a time: the first that holds
  // the whole caption within the contents is the one drawn.
  QFont fitted = font();
  for (double points = font().pointSizeF(); points >= whole_text_floor_; points -= 0.25) {
    fitted.setPointSizeF(points);
    QTextLayout layout(shown, fitted);
    if (qCeil(LayOutWrapped(layout, size.width(), alignment())) <= size.height()) break;
  }  // past the floor the caption is drawn at the floor, cut at the lower edge
  fitted_text_ = shown;
  fitted_for_ = font();
  fitted_in_ = size;
  fitted_points_ = fitted.pointSizeF();
  return fitted;
}

void KeyLabel::paintEvent(QPaintEvent* event) {
  if (whole_text_floor_ > 0) {
    // The background is filled by the widget; the caption is laid out in the font that fits.
    const QString shown = text();
    if (shown.isEmpty()) return;
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    painter.setPen(QPen(option.palette.brush(foregroundRole()), painter.pen().widthF()));
    const QRect area = contentsRect();
    painter.setClipRect(area);
    QTextLayout layout(shown, ShownFont());
    LayOutWrapped(layout, area.width(), alignment());
    layout.draw(&painter, area.topLeft());
    return;
  }
  if (!single_line_) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.fillRect(rect(), palette().brush(backgroundRole()));
  if (!DrawsAsSingleLine()) {
    painter.end();
    QLabel::paintEvent(event);
    return;
  }
  const QString shown = text();
  if (shown.isEmpty()) return;
  QStyleOption option;
  option.initFrom(this);
  // The pen a style draws a label's text with: the foreground role in the current colour group.
  painter.setPen(QPen(option.palette.brush(foregroundRole()), painter.pen().widthF()));
  // A top-aligned line: its baseline one ascent below the top.
  const QRect area = contentsRect();
  painter.drawText(QPointF(area.left(), area.top() + QFontMetricsF(font()).ascent()), shown);
}

void KeyLabel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressed_ = true;
  QLabel::mousePressEvent(event);
}

void KeyLabel::mouseReleaseEvent(QMouseEvent* event) {
  bool click =
      pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  if (event->button() == Qt::LeftButton) pressed_ = false;
  QLabel::mouseReleaseEvent(event);
  if (click && click_handler_) click_handler_();
}

void KeyLabel::mouseDoubleClickEvent(QMouseEvent* event) {
  // No press: the release that follows is no click (two would run two nested commands).
  event->accept();
}

PanelTextBox::PanelTextBox(QWidget* parent) : QLineEdit(parent) {}

void PanelTextBox::keyPressEvent(QKeyEvent* event) {
  if (key_handler_) {
    if (std::optional<int16_t> code = CharacterCode(*event)) key_handler_(*code);
  }
  QLineEdit::keyPressEvent(event);
}

}  // namespace gm
