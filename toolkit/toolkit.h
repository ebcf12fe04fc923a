// The window-toolkit operations the routines use on MarkingPanel: captions and texts, colours,
// visibility, enabled state, an immediate repaint, the yield to pending events, moving the focus,
// showing the window and placing it. The Qt window implements them in panel/; the window-less
// toolkit (headless_toolkit.h) serves the logic tests and runs without a display.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "toolkit/controls.h"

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
  // Takes an Esc typed on the window that no yield has handled yet out of the window's input: it
  // does not reach the window. Every other input waits, in its order, for the next yield. True
  // when there was one. A toolkit without input has none.
  virtual bool TakeWaitingEsc() { return false; }

  // Screen and window sizes in twips, and placing the window's top-left corner.
  virtual double ScreenWidthTwips() const = 0;
  virtual double ScreenHeightTwips() const = 0;
  virtual double PanelWidthTwips() const = 0;
  virtual double PanelHeightTwips() const = 0;
  virtual void PlacePanelTwips(double left, double top) = 0;
};

// Makes `toolkit` the one the routines use (once at start, or per test).
void InstallToolkit(std::shared_ptr<Toolkit> toolkit);
// Back to the state of a new process: no toolkit, no handlers, no observers, no yield counted.
void ResetToolkitState();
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
// Counts the routines' changes of the status line Label7 (caption or visibility), so that a
// watcher reads it only when it changed.
uint64_t StatusLineChanges();
// The next caption of the status line is an error report (a refused run, a failed import, a
// position file set aside, the uncertain position), as the routine that raises it says; and
// whether the caption it shows now is one.
void NextStatusIsError();
bool StatusLineShowsError();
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

}  // namespace gm
