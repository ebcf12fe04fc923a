// Operator input as Qt input events sent to the window's widgets.
#include "panel/operator_input.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace gm {

namespace {

// Turns simulated operator actions into Qt mouse and key events for the window's widgets. A key
// name or character becomes a KeyStroke, which is either sent at once to the widget holding the
// focus or posted to the event queue for later. Clicks are aimed by position, so whatever lies on
// top there receives them. Nothing is stored between calls except the window's own focus, which is
// why typing sets it first.
struct KeyStroke {
  int key;
  Qt::KeyboardModifiers modifiers;
  QString text;
};

// Letters map by offset: 'c' is 2 past 'a' and gives Key_A + 2, while 'C' gives the same key with
// Shift. The text keeps the character itself, even when a code above 255 leaves the key unknown.
KeyStroke StrokeForCharacter(QChar c) {
  if (c >= u'a' && c <= u'z') return {Qt::Key_A + (c.unicode() - u'a'), Qt::NoModifier, c};
  if (c >= u'A' && c <= u'Z') return {Qt::Key_A + (c.unicode() - u'A'), Qt::ShiftModifier, c};
  switch (c.unicode()) {
    case 27:
      return {Qt::Key_Escape, Qt::NoModifier, c};
    case 32:
      return {Qt::Key_Space, Qt::NoModifier, c};
    case 13:
      return {Qt::Key_Return, Qt::NoModifier, c};
    case 9:
      return {Qt::Key_Tab, Qt::NoModifier, c};
    default:
      // Digits and the other printable Latin-1 characters share their code with their Qt key.
      return {c.unicode() < 256 ? int(c.unicode()) : int(Qt::Key_unknown), Qt::NoModifier, c};
  }
}

// Any name but these four gives its first character, so the key must not be empty.
QChar CharacterOfKeyName(const std::string& key) {
  if (key == "Esc") return QChar(27);
  if (key == "Space") return QChar(32);
  if (key == "Enter") return QChar(13);
  if (key == "Tab") return QChar(9);
  return QString::fromStdString(key).at(0);
}

QWidget* KeyTarget(MarkingPanel& panel) {
  QWidget* focused = panel.focusWidget();
  return focused ? focused : &panel;
}

void Stroke(MarkingPanel& panel, QChar c) {
  const KeyStroke stroke = StrokeForCharacter(c);
  QKeyEvent press(QEvent::KeyPress, stroke.key, stroke.modifiers, stroke.text);
  QCoreApplication::sendEvent(KeyTarget(panel), &press);
  // The release goes where the focus is now, as the window system would send it.
  QKeyEvent release(QEvent::KeyRelease, stroke.key, stroke.modifiers, stroke.text);
  QCoreApplication::sendEvent(KeyTarget(panel), &release);
}

}  // namespace

bool ClickControl(MarkingPanel& panel, ControlId id) {
  QWidget* control = panel.Control(id);
  const QPoint at = control->mapTo(&panel, control->rect().center());
  if (!panel.rect().contains(at)) return false;
  QWidget* target = panel.childAt(at);
  // childAt gives null where only the window's own background lies.
  if (!target) target = &panel;
  const QPointF local = target->mapFrom(&panel, at);
  const QPointF scene = at;
  const QPointF global = panel.mapToGlobal(at);
  // A press gives the focus to a control that takes it by clicking, as the window system does.
  if (target->isEnabled() && (target->focusPolicy() & Qt::ClickFocus))
    target->setFocus(Qt::MouseFocusReason);
  QMouseEvent press(QEvent::MouseButtonPress, local, scene, global, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(target, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, local, scene, global, Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &release);
  return target == control;
}

void PressKey(MarkingPanel& panel, const std::string& key) {
  Stroke(panel, CharacterOfKeyName(key));
}

void QueueKey(MarkingPanel& panel, const std::string& key) {
  const KeyStroke stroke = StrokeForCharacter(CharacterOfKeyName(key));
  QWidget* target = KeyTarget(panel);
  // The queue owns and deletes posted events, so they must come from the heap. The target is
  // chosen once: both halves go to the widget focused now.
  QCoreApplication::postEvent(
      target, new QKeyEvent(QEvent::KeyPress, stroke.key, stroke.modifiers, stroke.text));
  QCoreApplication::postEvent(
      target, new QKeyEvent(QEvent::KeyRelease, stroke.key, stroke.modifiers, stroke.text));
}

bool FocusControl(MarkingPanel& panel, ControlId id) {
  QWidget* control = panel.Control(id);
  // isVisibleTo looks at hiding inside the window only, so this also works before the window is
  // shown.
  if (!control->isVisibleTo(&panel) || !control->isEnabled()) return false;
  control->setFocus(Qt::OtherFocusReason);
  // Asked again because a handler run by the focus change may have moved the focus on.
  return panel.focusWidget() == control;
}

bool TypeText(MarkingPanel& panel, ControlId id, const std::string& text) {
  if (!FocusControl(panel, id)) return false;
  for (QChar c : QString::fromStdString(text)) Stroke(panel, c);
  return true;
}

}  // namespace gm
