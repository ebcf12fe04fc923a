// MarkingPanel: the one window of the system, built from the design table of its controls. It
// shows state and forwards input: clicks, typed characters and text changes go to the handlers
// of the routines; the routines reach it through the toolkit (panel/qt_toolkit.h).
#pragma once

#include <QWidget>

#include <map>
#include <string>

#include "toolkit/controls.h"

namespace gm {

// The faces the panel asks for before the design's own (kDesignFontFace): Liberation Sans, as
// wide as the design face at the window's size, and its narrow form for the position labels,
// whose widest numbers it fits in their designed width.
constexpr const char* kPanelFontFace = "Liberation Sans";
constexpr const char* kPositionFontFace = "Liberation Sans Narrow";

class MarkingPanel : public QWidget {
 public:
  MarkingPanel();

  // The widget of a control (QGroupBox, QPushButton, QLabel or QLineEdit), or null.
  QWidget* Control(ControlId id) const;
  // The control a widget is, or None.
  ControlId IdOf(const QWidget* widget) const;

  // Twips and pixels at the screen's logical resolution: 1440 twips an inch.
  int PixelsX(double twips) const;
  int PixelsY(double twips) const;
  double TwipsX(double pixels) const;
  double TwipsY(double pixels) const;

  // The control's caption or text as the routines read and write it: "&" marks an access key
  // and "&&" stands for one ampersand, on labels and buttons alike. Each setter says whether it
  // changed what the control shows; setting a caption, colour or state it already has leaves the
  // widget alone (a text box still takes its text, so that it behaves as when typed over).
  bool SetCaption(ControlId id, const std::string& text);
  std::string Caption(ControlId id) const;
  bool SetBackColor(ControlId id, Rgb colour);
  bool SetForeColor(ControlId id, Rgb colour);
  Rgb BackColor(ControlId id) const;
  Rgb ForeColor(ControlId id) const;
  // The control's own visibility and enabled state, whether or not the window is shown.
  bool SetControlVisible(ControlId id, bool visible);
  bool ControlVisible(ControlId id) const;
  bool SetControlEnabled(ControlId id, bool enabled);
  bool ControlEnabled(ControlId id) const;

  // The routines' paint handler, which runs on every paint of the window.
  static void RunPaintHandler();

 protected:
  // Runs the paint handler of the routines on every paint of the window.
  void paintEvent(QPaintEvent* event) override;
  // The operator closes the window: the unload handler runs, then the process ends.
  void closeEvent(QCloseEvent* event) override;
  // Once a termination signal is noticed the operator's input goes nowhere: no command starts
  // while the program stops and closes.
  // Esc typed anywhere in the window reaches the dispatcher.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Build();
  QWidget* MakeControl(const ControlDesign& design);
  void WireEvents();
  void SetTabOrder();
  // Where a key typed now goes first, and whether that control forwards keys to the dispatcher.
  QObject* KeyReceiver();
  bool ForwardsKeys(const QObject* receiver) const;

  double dpi_x_ = 96, dpi_y_ = 96;
  std::map<ControlId, QWidget*> controls_;
  // The captions of frames, buttons and labels as last set (a text box's is its live text), and
  // the colours as last set.
  std::map<ControlId, std::string> captions_;
  std::map<ControlId, Rgb> back_colours_, fore_colours_;
};

// The text a label shows for a caption: "&&" becomes "&", a single "&" disappears.
QString ShownLabelText(const QString& caption);

}  // namespace gm
