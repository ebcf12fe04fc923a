// The panel's event-carrying widgets: key forwarding of buttons and text boxes, label clicks.
#include "panel/control_widgets.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace gm {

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

PanelTextBox::PanelTextBox(QWidget* parent) : QLineEdit(parent) {}

void PanelTextBox::keyPressEvent(QKeyEvent* event) {
  if (key_handler_) {
    if (std::optional<int16_t> code = CharacterCode(*event)) key_handler_(*code);
  }
  QLineEdit::keyPressEvent(event);
}

}  // namespace gm
