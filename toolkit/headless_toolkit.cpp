// The window-less toolkit.
#include "toolkit/headless_toolkit.h"

#include "toolkit/default_toolkit.h"

namespace gm {

std::shared_ptr<Toolkit> MakeDefaultToolkit() {
  return std::make_shared<HeadlessToolkit>();
}

// The const getters read state_ with at(), which throws for an id without an entry, so each
// designed control gets its entry here.
HeadlessToolkit::HeadlessToolkit() {
  for (const ControlDesign& d : PanelDesign()) {
    ControlState& s = state_[d.id];
    s.caption = d.caption;
    s.back = d.back;
    s.fore = d.fore;
    s.visible = d.visible;
    s.enabled = d.enabled;
  }
}

void HeadlessToolkit::CreatePanel() {
  created_ = true;
}

void HeadlessToolkit::SetCaption(ControlId id, const std::string& text) {
  ControlState& s = state_[id];
  // Compared before the assignment overwrites the old text. Both histories grow even when the text
  // is the same; the text-change handler runs last, so Caption(id) already returns the new text
  // inside it.
  bool changed = s.caption != text;
  s.caption = text;
  captions_[id].push_back(text);
  history_[id].push_back(text);
  if (changed && DesignOf(id).kind == ControlKind::TextBox && CurrentPanelHandlers().text_changed)
    CurrentPanelHandlers().text_changed(id);
}

void HeadlessToolkit::SetVisible(ControlId id, bool visible) {
  state_[id].visible = visible;
  history_[id].push_back(visible ? "<shown>" : "<hidden>");
}

void HeadlessToolkit::Repaint() {
  ++repaints_;
  if (CurrentPanelHandlers().paint) CurrentPanelHandlers().paint();
}

void HeadlessToolkit::ProcessEvents() {
  // Events posted while these run wait for the next yield, as in a real event queue pass.
  std::vector<Event> pending;
  // After the swap a running event finds only later posts in events_, so TakeWaitingEsc cannot
  // take back an Esc that belongs to this pass.
  pending.swap(events_);
  for (auto& event : pending) event.run();
}

void HeadlessToolkit::Post(std::function<void()> event) {
  events_.push_back({std::move(event), false});
}

void HeadlessToolkit::PostEsc(std::function<void()> handler) {
  events_.push_back({std::move(handler), true});
}

bool HeadlessToolkit::TakeWaitingEsc() {
  for (auto it = events_.begin(); it != events_.end(); ++it) {
    if (!it->esc) continue;
    // Takes the oldest Esc only and drops its handler unrun. erase invalidates the iterator, so
    // the loop must end here.
    events_.erase(it);
    return true;
  }
  return false;
}

const std::vector<std::string>& HeadlessToolkit::CaptionHistory(ControlId id) const {
  // Static, so that the reference returned for an id without captions stays valid after the call.
  static const std::vector<std::string> none;
  auto it = captions_.find(id);
  return it == captions_.end() ? none : it->second;
}

const std::vector<std::string>& HeadlessToolkit::History(ControlId id) const {
  static const std::vector<std::string> none;
  auto it = history_.find(id);
  return it == history_.end() ? none : it->second;
}

}  // namespace gm
