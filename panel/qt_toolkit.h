// The toolkit operations of the routines on the Qt window MarkingPanel.
#pragma once

#include <memory>
#include <vector>

#include "panel/marking_panel.h"
#include "platform/toolkit.h"

namespace gm {

class QtToolkit : public Toolkit {
 public:
  QtToolkit();
  ~QtToolkit() override;

  bool PanelExists() const override { return created_; }
  void CreatePanel() override;
  // Shows the window, not modal, with the focus on Command1 ("&Park").
  void ShowPanel() override;

  void SetCaption(ControlId id, const std::string& text) override;
  std::string Caption(ControlId id) const override;
  void SetBackColor(ControlId id, Rgb colour) override;
  void SetForeColor(ControlId id, Rgb colour) override;
  Rgb BackColor(ControlId id) const override;
  Rgb ForeColor(ControlId id) const override;
  void SetVisible(ControlId id, bool visible) override;
  bool Visible(ControlId id) const override;
  void SetEnabled(ControlId id, bool enabled) override;
  bool Enabled(ControlId id) const override;
  void MoveFocus(ControlId id) override;
  ControlId Focused() const override;

  // Draws now what changed since the last repaint: the window's paint handler runs, then every
  // pending change of a caption, colour, visibility or enabled state is drawn and brought to the
  // screen in one pass; the rest of the window is left as drawn. Nothing is drawn while the
  // window is not on the screen (showing it draws it whole).
  void Repaint() override;
  // All pending events handled, then back; a handler that runs here may yield again.
  void ProcessEvents() override;
  // The window's input read without handling it: an Esc press is taken (its release and the
  // shortcut look that comes with it dropped), every other input event held and posted again, in
  // its order, for the next yield. Timers and posted events run as at a yield; sockets wait.
  bool TakeWaitingEsc() override;

  double ScreenWidthTwips() const override;
  double ScreenHeightTwips() const override;
  double PanelWidthTwips() const override;
  double PanelHeightTwips() const override;
  void PlacePanelTwips(double left, double top) override;

  // The window; null until the first repaint creates it.
  MarkingPanel* panel() const { return created_ ? panel_.get() : nullptr; }

 private:
  // The window's widgets. An operation made before the first repaint finds them in their designed
  // state; the window still counts as created (and its load handler runs) only at that repaint.
  MarkingPanel& Panel() const;

  // Notes a control whose look changed since the last repaint.
  void Changed(ControlId id, bool changed);

  mutable std::unique_ptr<MarkingPanel> panel_;
  bool created_ = false;
  std::vector<ControlId> changed_;
};

}  // namespace gm
