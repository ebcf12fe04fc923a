// The window-toolkit operations the routines use on MarkingPanel: captions and texts, colours,
// visibility, enabled state, an immediate repaint, the yield to pending events, moving the focus,
// showing the window and placing it. The Qt window implements them in panel/; the window-less
// toolkit here serves the logic tests and runs without a display.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/controls.h"

namespace gm {

class Toolkit {
 public:
  virtual ~Toolkit() = default;

  virtual bool PanelExists() const = 0;
  // Creates the window (not yet visible), its controls in their designed state.
  virtual void CreatePanel() = 0;
  virtual void ShowPanel() = 0;

  virtual void SetCaption(ControlId id, const std::string& text) = 0;  // caption or text
  virtual std::string Caption(ControlId id) const = 0;
  virtual void SetBackColor(ControlId id, Rgb colour) = 0;
  virtual void SetForeColor(ControlId id, Rgb colour) = 0;
  virtual Rgb BackColor(ControlId id) const = 0;
  virtual Rgb ForeColor(ControlId id) const = 0;
  virtual void SetVisible(ControlId id, bool visible) = 0;
  virtual bool Visible(ControlId id) const = 0;
  virtual void SetEnabled(ControlId id, bool enabled) = 0;
  virtual bool Enabled(ControlId id) const = 0;
  virtual void MoveFocus(ControlId id) = 0;
  virtual ControlId Focused() const = 0;

  // Draws all pending changes now; the window's paint handler runs as part of it.
  virtual void Repaint() = 0;
  // Handles all pending window events, then returns. Re-entry is not refused.
  virtual void ProcessEvents() = 0;

  // Screen and window sizes in twips, and placing the window's top-left corner.
  virtual double ScreenWidthTwips() const = 0;
  virtual double ScreenHeightTwips() const = 0;
  virtual double PanelWidthTwips() const = 0;
  virtual double PanelHeightTwips() const = 0;
  virtual void PlacePanelTwips(double left, double top) = 0;
};

// Makes `toolkit` the one the routines use (once at start, or per test).
void InstallToolkit(std::shared_ptr<Toolkit> toolkit);
// The toolkit in use; a window-less toolkit when none was installed.
Toolkit& CurrentToolkit();

// The window's handlers that the toolkit calls: the load handler runs when the first repaint
// creates the window, the paint handler at every repaint, the unload handler when the operator
// closes the window (the process ends after it), the text-change handler for every change of a
// text box's text.
struct PanelHandlers {
  std::function<void()> load;
  std::function<void()> paint;
  std::function<void()> unload;
  std::function<void(ControlId)> text_changed;
};
void SetPanelHandlers(PanelHandlers handlers);
const PanelHandlers& CurrentPanelHandlers();

// The operations as the routines call them.
void SetCaption(ControlId id, const std::string& text);
std::string Caption(ControlId id);
void SetBackColor(ControlId id, Rgb colour);
void SetForeColor(ControlId id, Rgb colour);
void SetVisible(ControlId id, bool visible);
void SetEnabled(ControlId id, bool enabled);
void MoveFocus(ControlId id);
void ShowPanel();
// Repaints the window at once. The first repaint creates the window and runs its load handler
// to completion before it returns; a repaint made while the load handler runs creates nothing.
void RepaintNow();
// Yields to the window's event processing: traces "yield", tells the yield observers, then
// handles all pending events.
void YieldToEvents();

// Observers, called in order of registration: at every yield before the events are handled
// (the yield's number counts from 1 at start), and after every repaint.
using YieldObserver = std::function<void(uint64_t yield_number)>;
int AddYieldObserver(YieldObserver observer);
int AddRepaintObserver(std::function<void()> observer);
void RemoveObserver(int handle);
uint64_t YieldCount();

// A toolkit without a window: it keeps every control's state as the window would and counts
// repaints. Events are whatever the test queues with Post().
class HeadlessToolkit : public Toolkit {
 public:
  struct ControlState {
    std::string caption;
    Rgb back, fore;
    bool visible = true;
    bool enabled = true;
  };

  HeadlessToolkit();

  bool PanelExists() const override { return created_; }
  void CreatePanel() override;
  void ShowPanel() override { shown_ = true; }
  void SetCaption(ControlId id, const std::string& text) override;
  std::string Caption(ControlId id) const override { return state_.at(id).caption; }
  void SetBackColor(ControlId id, Rgb colour) override { state_[id].back = colour; }
  void SetForeColor(ControlId id, Rgb colour) override { state_[id].fore = colour; }
  Rgb BackColor(ControlId id) const override { return state_.at(id).back; }
  Rgb ForeColor(ControlId id) const override { return state_.at(id).fore; }
  void SetVisible(ControlId id, bool visible) override;
  bool Visible(ControlId id) const override { return state_.at(id).visible; }
  void SetEnabled(ControlId id, bool enabled) override { state_[id].enabled = enabled; }
  bool Enabled(ControlId id) const override { return state_.at(id).enabled; }
  void MoveFocus(ControlId id) override { focused_ = id; }
  ControlId Focused() const override { return focused_; }
  void Repaint() override;
  void ProcessEvents() override;
  double ScreenWidthTwips() const override { return 1920 * 15.0; }
  double ScreenHeightTwips() const override { return 1080 * 15.0; }
  double PanelWidthTwips() const override { return kPanelClientWidthTwips; }
  double PanelHeightTwips() const override { return kPanelClientHeightTwips; }
  void PlacePanelTwips(double left, double top) override {
    left_ = left;
    top_ = top;
  }

  // Queues an event; it runs at the next ProcessEvents.
  void Post(std::function<void()> event);
  int repaints() const { return repaints_; }
  bool shown() const { return shown_; }
  double left() const { return left_; }
  double top() const { return top_; }
  // Every caption `id` was given, in order (for checking sequences of status texts).
  const std::vector<std::string>& CaptionHistory(ControlId id) const;
  // Every caption and visibility change of `id` as "caption" or "<hidden>"/"<shown>".
  const std::vector<std::string>& History(ControlId id) const;

 private:
  std::map<ControlId, ControlState> state_;
  std::map<ControlId, std::vector<std::string>> captions_;
  std::map<ControlId, std::vector<std::string>> history_;
  std::vector<std::function<void()>> events_;
  bool created_ = false;
  bool shown_ = false;
  int repaints_ = 0;
  ControlId focused_ = ControlId::Command1;
  double left_ = 0, top_ = 0;
};

}  // namespace gm
