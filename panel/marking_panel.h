// MarkingPanel: the one window of the system, built from the design table of its controls. It
// shows state and forwards input: clicks, typed characters and text changes go to the handlers
// of the routines; the routines reach it through the toolkit (panel/qt_toolkit.h).
#pragma once

#include <QWidget>

#include <map>
#include <string>

#include "platform/controls.h"

namespace gm {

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
  // and "&&" stands for one ampersand, on labels and buttons alike.
  void SetCaption(ControlId id, const std::string& text);
  std::string Caption(ControlId id) const;
  void SetBackColor(ControlId id, Rgb colour);
  void SetForeColor(ControlId id, Rgb colour);
  Rgb BackColor(ControlId id) const;
  Rgb ForeColor(ControlId id) const;
  // The control's own visibility and enabled state, whether or not the window is shown.
  void SetControlVisible(ControlId id, bool visible);
  bool ControlVisible(ControlId id) const;
  void SetControlEnabled(ControlId id, bool enabled);
  bool ControlEnabled(ControlId id) const;

 protected:
  // Runs the paint handler of the routines on every paint of the window.
  void paintEvent(QPaintEvent* event) override;
  // The operator closes the window: the unload handler runs, then the process ends.
  void closeEvent(QCloseEvent* event) override;

 private:
  void Build();
  QWidget* MakeControl(const ControlDesign& design);
  void WireEvents();
  void SetTabOrder();

  double dpi_x_ = 96, dpi_y_ = 96;
  std::map<ControlId, QWidget*> controls_;
};

// The text a label shows for a caption: "&&" becomes "&", a single "&" disappears.
QString ShownLabelText(const QString& caption);

}  // namespace gm
