// The toolkit operations as the routines call them, their observers, and the window-less toolkit.
#include "platform/toolkit.h"

#include <utility>

#include "platform/trace.h"

namespace gm {

namespace {
// A function-local static is built at its first use, so a call made while another file's globals
// are still being initialised finds it ready.
std::shared_ptr<Toolkit>& InstalledToolkit() {
  static std::shared_ptr<Toolkit> toolkit;
  return toolkit;
}
PanelHandlers& Handlers() {
  static PanelHandlers handlers;
  return handlers;
}
// One handle counter serves both lists, so a handle names one observer whichever list it is in,
// and RemoveObserver needs nothing more than the number.
struct Observers {
  int next_handle = 1;
  std::vector<std::pair<int, YieldObserver>> yield;
  std::vector<std::pair<int, std::function<void()>>> repaint;
  uint64_t yields = 0;
};
Observers& TheObservers() {
  static Observers observers;
  return observers;
}
bool g_loading = false;
}  // namespace

void InstallToolkit(std::shared_ptr<Toolkit> toolkit) {
  InstalledToolkit() = std::move(toolkit);
}

// A null toolkit, at the start or after installing null, is replaced here by a new HeadlessToolkit
// that then stays installed, so its state lasts from call to call. The reference is good until
// another toolkit is installed.
Toolkit& CurrentToolkit() {
  auto& toolkit = InstalledToolkit();
  if (!toolkit) toolkit = std::make_shared<HeadlessToolkit>();
  return *toolkit;
}

void SetPanelHandlers(PanelHandlers handlers) {
  Handlers() = std::move(handlers);
}
const PanelHandlers& CurrentPanelHandlers() {
  return Handlers();
}

void SetCaption(ControlId id, const std::string& text) {
  CurrentToolkit().SetCaption(id, text);
}
std::string Caption(ControlId id) {
  return CurrentToolkit().Caption(id);
}
void SetBackColor(ControlId id, Rgb colour) {
  CurrentToolkit().SetBackColor(id, colour);
}
void SetForeColor(ControlId id, Rgb colour) {
  CurrentToolkit().SetForeColor(id, colour);
}
void SetVisible(ControlId id, bool visible) {
  CurrentToolkit().SetVisible(id, visible);
}
void SetEnabled(ControlId id, bool enabled) {
  CurrentToolkit().SetEnabled(id, enabled);
}
void MoveFocus(ControlId id) {
  CurrentToolkit().MoveFocus(id);
}
void ShowPanel() {
  CurrentToolkit().ShowPanel();
}

void RepaintNow() {
  Toolkit& toolkit = CurrentToolkit();
  if (!toolkit.PanelExists()) {
    // Creating the panel comes before the load handler: a repaint made by that handler then finds
    // the panel there and goes straight to drawing.
    toolkit.CreatePanel();
    if (Handlers().load) {
      // The load handler's own repaint must not start it again.
      g_loading = true;
      try {
        Handlers().load();
      } catch (...) {
        g_loading = false;
        throw;
      }
      g_loading = false;
    }
  }
  toolkit.Repaint();
  for (auto& [handle, observer] : TheObservers().repaint) observer();
}

void YieldToEvents() {
  TraceYield();
  // The count rises before the observers run, so the first yield has number 1. The local copy
  // keeps the number the same for each observer, even when one of them yields again.
  uint64_t number = ++TheObservers().yields;
  // Copy: an observer may register or remove observers.
  auto observers = TheObservers().yield;
  for (auto& [handle, observer] : observers) observer(number);
  // The events come after the observers, so an event that an observer queues is still handled in
  // this yield.
  CurrentToolkit().ProcessEvents();
}

int AddYieldObserver(YieldObserver observer) {
  int handle = TheObservers().next_handle++;
  TheObservers().yield.emplace_back(handle, std::move(observer));
  return handle;
}

int AddRepaintObserver(std::function<void()> observer) {
  int handle = TheObservers().next_handle++;
  TheObservers().repaint.emplace_back(handle, std::move(observer));
  return handle;
}

// Looks through the yield list, then the repaint list, and stops at the match. The remaining
// observers keep their order, and an unknown handle changes nothing.
void RemoveObserver(int handle) {
  auto& o = TheObservers();
  for (auto it = o.yield.begin(); it != o.yield.end(); ++it)
    if (it->first == handle) {
      o.yield.erase(it);
      return;
    }
  for (auto it = o.repaint.begin(); it != o.repaint.end(); ++it)
    if (it->first == handle) {
      o.repaint.erase(it);
      return;
    }
}

uint64_t YieldCount() {
  return TheObservers().yields;
}

// Fills the state from the panel's design. The getters use at(), which throws for a control that
// has no entry, while the setters use [] and would add one with default values.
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

// Both histories record the text even when it equals the old one, but the text-change handler runs
// just for a text box whose text differs. The new text is stored before the handler runs, so the
// handler reads the new value, and setting that same text again from inside it does not call it
// once more.
void HeadlessToolkit::SetCaption(ControlId id, const std::string& text) {
  ControlState& s = state_[id];
  bool changed = s.caption != text;
  s.caption = text;
  captions_[id].push_back(text);
  history_[id].push_back(text);
  if (changed && DesignOf(id).kind == ControlKind::TextBox && Handlers().text_changed)
    Handlers().text_changed(id);
}

// Recorded even when the visibility stays the same, and in the combined history alone, so
// CaptionHistory holds nothing but texts.
void HeadlessToolkit::SetVisible(ControlId id, bool visible) {
  state_[id].visible = visible;
  history_[id].push_back(visible ? "<shown>" : "<hidden>");
}

void HeadlessToolkit::Repaint() {
  ++repaints_;
  if (Handlers().paint) Handlers().paint();
}

void HeadlessToolkit::ProcessEvents() {
  // Events posted while these run wait for the next yield, as in a real event queue pass.
  std::vector<std::function<void()>> pending;
  // The swap leaves events_ empty before the first event runs. A ProcessEvents called from inside
  // an event therefore handles just what was posted since, not the rest of this batch.
  pending.swap(events_);
  for (auto& event : pending) event();
}

void HeadlessToolkit::Post(std::function<void()> event) {
  events_.push_back(std::move(event));
}

// Uses find, since [] would add an entry and is not allowed on a const map. A control without a
// history gets the shared empty list, which outlives the call as the returned reference requires.
const std::vector<std::string>& HeadlessToolkit::CaptionHistory(ControlId id) const {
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
