// The toolkit operations of the routines on the Qt window MarkingPanel.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "panel/marking_panel.h"
#include "toolkit/toolkit.h"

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

  // Draws what changed since the last repaint: the window's paint handler runs, then every
  // pending change of a caption, colour, visibility or enabled state is drawn and brought to the
  // screen in one pass; the rest of the window is left as drawn. A repaint that changed nothing
  // draws nothing. Nothing is drawn while the window is not on the screen (showing it draws it
  // whole).
  // Paced: while an operation yields, a repaint that changed only the positions (Label1 to
  // Label3) is drawn at most once a refresh interval of the screen; one that comes sooner waits
  // for the first yield, repaint or turn of the event loop after the interval, and is then drawn
  // with everything else that waits. Any other change is drawn at once, the waiting positions
  // with it. Without a yield since the last drawing, positions are drawn at once too: an
  // operation that does not yield shows them as it moves.
  void Repaint() override;
  // All pending events handled, then back; a handler that runs here may yield again. Positions
  // that waited their interval are drawn first.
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

  // The clock the repaints are paced by (a test sets its own), and the pace: the refresh interval
  // of the window's screen, that of 60 Hz where the screen gives none.
  using Clock = std::chrono::steady_clock;
  void SetPaceClock(std::function<Clock::time_point()> clock) { clock_ = std::move(clock); }
  Clock::duration RefreshInterval() const;

 private:
  class Pacer;

  // The window's widgets. An operation made before the first repaint finds them in their designed
  // state; the window still counts as created (and its load handler runs) only at that repaint.
  MarkingPanel& Panel() const;

  // Notes a control whose look changed since the last repaint.
  void Changed(ControlId id, bool changed);
  Clock::time_point Now() const { return clock_ ? clock_() : Clock::now(); }
  // True once the interval since the last drawing has passed.
  bool IntervalPassed() const;
  // The window was drawn now: nothing waits, and the interval starts again.
  void NoteDrawn();
  // Draws everything marked, in one pass, and brings it to the screen.
  void Draw();
  // Draws what waits for its interval once that has passed.
  void DrawWaitingWhenDue();

  mutable std::unique_ptr<MarkingPanel> panel_;
  bool created_ = false;
  std::vector<ControlId> changed_;
  std::function<Clock::time_point()> clock_;
  Clock::time_point last_drawn_{};
  bool yielded_since_drawn_ = false;
  // The window's drawing waits for the interval: positions changed, nothing else yet.
  bool waiting_ = false;
  // Holds the window's own drawing back while positions wait, and draws them when the event
  // loop turns after their interval; made with the window.
  Pacer* pacer_ = nullptr;
};

}  // namespace gm
