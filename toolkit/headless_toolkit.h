// The window-less toolkit: MarkingPanel's controls kept as plain state, with the history of their
// captions, for the logic tests, the benchmarks and runs without a display.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "toolkit/toolkit.h"

namespace gm {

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
  // Queues the Esc key, `handler` being what the window does with it at the next ProcessEvents;
  // TakeWaitingEsc takes it out of the queue instead.
  void PostEsc(std::function<void()> handler);
  bool TakeWaitingEsc() override;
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
  struct Event {
    std::function<void()> run;
    bool esc = false;
  };
  std::vector<Event> events_;
  bool created_ = false;
  bool shown_ = false;
  int repaints_ = 0;
  ControlId focused_ = ControlId::Command1;
  double left_ = 0, top_ = 0;
};

}  // namespace gm
