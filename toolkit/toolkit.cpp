// The toolkit operations as the routines call them, and their observers.
#include "toolkit/toolkit.h"

#include <utility>

#include "ports/counting_run.h"
#include "ports/line_output.h"
#include "ports/realtime_check.h"
#include "ports/trace.h"
#include "status/status_block.h"
#include "toolkit/default_toolkit.h"

namespace gm {

namespace {
std::shared_ptr<Toolkit>& InstalledToolkit() {
  static std::shared_ptr<Toolkit> toolkit;
  return toolkit;
}
PanelHandlers& Handlers() {
  static PanelHandlers handlers;
  return handlers;
}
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
// The toolkit's own flags and counts. Constant-initialised.
struct ToolkitFlags {
  bool loading = false;  // inside the load handler
  uint64_t status_line_changes = 1;
  bool next_status_is_error = false;
  bool status_is_error = false;

  void Reset() { *this = ToolkitFlags{}; }
};
ToolkitFlags g_toolkit;
}  // namespace

void InstallToolkit(std::shared_ptr<Toolkit> toolkit) {
  InstalledToolkit() = std::move(toolkit);
}

void ResetToolkitState() {
  InstalledToolkit().reset();
  Handlers() = {};
  TheObservers() = {};
  g_toolkit.Reset();
}

Toolkit& CurrentToolkit() {
  auto& toolkit = InstalledToolkit();
  if (!toolkit) toolkit = MakeDefaultToolkit();
  return *toolkit;
}

void SetPanelHandlers(PanelHandlers handlers) {
  Handlers() = std::move(handlers);
}
const PanelHandlers& CurrentPanelHandlers() {
  return Handlers();
}

void SetCaption(ControlId id, const std::string& text) {
  if (id != ControlId::Label7) {
    CurrentToolkit().SetCaption(id, text);
    return;
  }
  // An output file cut since the status line last changed is named there now: an error as well.
  const std::string shown = CaptionWithLostOutput(text);
  g_toolkit.status_is_error = g_toolkit.next_status_is_error || shown != text;
  g_toolkit.next_status_is_error = false;
  CurrentToolkit().SetCaption(id, shown);
  ++g_toolkit.status_line_changes;
}

uint64_t StatusLineChanges() {
  return g_toolkit.status_line_changes;
}

void NextStatusIsError() {
  g_toolkit.next_status_is_error = true;
}

bool StatusLineShowsError() {
  return g_toolkit.status_is_error;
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
  if (id == ControlId::Label7) ++g_toolkit.status_line_changes;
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
    toolkit.CreatePanel();
    if (Handlers().load) {
      // The load handler's own repaint must not start it again.
      g_toolkit.loading = true;
      try {
        Handlers().load();
      } catch (...) {
        g_toolkit.loading = false;
        throw;
      }
      g_toolkit.loading = false;
    }
  }
  toolkit.Repaint();
  PublishStatus();
  for (auto& [handle, observer] : TheObservers().repaint) observer();
}

void YieldToEvents() {
  // A counting run handles no event: nothing may run in the middle of a count.
  if (CountingRun* counting = ActiveCountingRun()) {
    ++counting->yields;
    return;
  }
  TraceYield();
  PublishStatus();
  uint64_t number = ++TheObservers().yields;
  // Copy: an observer may register or remove observers.
  auto observers = TheObservers().yield;
  for (auto& [handle, observer] : observers) observer(number);
  // A signal before the events stops the operation before any of them runs; a STOP asked through
  // the block up to the end of the events counts as an Esc typed there.
  RealtimeCheckAtYield(CheckAt::BeforeEvents);
  CurrentToolkit().ProcessEvents();
  RealtimeCheckAtYield(CheckAt::AfterEvents);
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

}  // namespace gm
