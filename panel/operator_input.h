// Operator input made as real input events on the window: mouse clicks at a control's place,
// keys on the focused control, the focus moved, text typed keystroke by keystroke.
#pragma once

#include <string>

#include "panel/marking_panel.h"

namespace gm {

// A left click at the middle of the control, delivered to whatever the window shows there. False
// (nothing clicked, or something else) when the control is hidden or outside the window.
bool ClickControl(MarkingPanel& panel, ControlId id);
// One key pressed and released on the window's focused control: a single character, or one of
// Esc, Space, Enter, Tab.
void PressKey(MarkingPanel& panel, const std::string& key);
// The same key put in the window's input, as the window system queues a key typed while no event
// is handled: it reaches the focused control at the next event handling.
void QueueKey(MarkingPanel& panel, const std::string& key);
// Moves the focus to the control; false when it cannot take it (hidden or disabled).
bool FocusControl(MarkingPanel& panel, ControlId id);
// Moves the focus to the control, then types `text` one character at a time on whichever control
// holds the focus (Enter in Text4 moves it on). False, with nothing typed, when the control
// cannot take the focus.
bool TypeText(MarkingPanel& panel, ControlId id, const std::string& text);

}  // namespace gm
