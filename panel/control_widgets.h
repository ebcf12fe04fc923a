// The Qt widgets the panel's controls are made of where a control carries events: the command
// button that passes its typed characters on, the key label that reports its clicks and the text
// box that reports its typed characters. They call plain callbacks; the window wires them.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdint>
#include <functional>
#include <optional>

class QKeyEvent;

namespace gm {

// The character code of a key press as the command keys read it: Esc 27, Space 32, Enter 13,
// otherwise the first character the key types. Keys that type nothing (arrows, function keys,
// bare modifiers) and Alt or Meta combinations (access keys and window-system keys) give none.
std::optional<int16_t> CharacterCode(const QKeyEvent& event);

// A command button. Its caption wraps onto further lines when it is wider than the button; an
// "&" marks the access key. A character typed on it goes to the key handler (when set) before
// the button's own keyboard behaviour runs. A double-click is one click: its second press is no
// press.
class PanelButton : public QPushButton {
 public:
  explicit PanelButton(QWidget* parent);
  void SetKeyHandler(std::function<void(int16_t)> handler) { key_handler_ = std::move(handler); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  std::function<void(int16_t)> key_handler_;
};

// A label that reports a click: the left button pressed and released over it. A double-click is
// one click: its second press is no press.
class KeyLabel : public QLabel {
 public:
  explicit KeyLabel(QWidget* parent);
  void SetClickHandler(std::function<void()> handler) { click_handler_ = std::move(handler); }
  // A label whose caption is a number that changes often (a position) can draw it as one plain
  // run of glyphs, without the label's line layout: the same pixels, drawn sooner. It does so
  // only while it is enabled, left- and top-aligned, plain text without frame, margin or indent,
  // and only for a caption of digits, signs, points and exponents; otherwise it draws as any
  // label. Such a label is opaque: it fills its background itself, in its background colour.
  void SetSingleLineDrawing(bool on);
  bool DrawsAsSingleLine() const;
  // A label that shows its whole caption within its contents: broken between words, and within
  // a word that is longer than a line; in its own font where that fits, else in the largest
  // smaller size, in quarter points, that fits, but never below `floor_points`, where a caption
  // too long even then is cut at the lower edge.
  void SetShowsWholeText(double floor_points);
  // The font the caption is drawn in: the label's own, or the smaller one that fits it.
  QFont ShownFont() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  std::function<void()> click_handler_;
  bool pressed_ = false;
  bool single_line_ = false;
  double whole_text_floor_ = 0;  // 0: the caption is drawn as any label draws it
  // The last fitting: the caption, font and contents size it was made for, and the size found.
  mutable QString fitted_text_;
  mutable QFont fitted_for_;
  mutable QSize fitted_in_;
  mutable double fitted_points_ = 0;
};

// A text box whose typed characters go to the key handler (when set) before they are edited in.
class PanelTextBox : public QLineEdit {
 public:
  explicit PanelTextBox(QWidget* parent);
  void SetKeyHandler(std::function<void(int16_t)> handler) { key_handler_ = std::move(handler); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::function<void(int16_t)> key_handler_;
};

}  // namespace gm
