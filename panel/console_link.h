// The panel's side of the console's requests through the status block: STOP (as Esc at a yield,
// and between yields as console_stop.h says), and the clicks the console may ask of the idle
// panel, carried out as a script's `click NAME` is, for the controls of one allow-list only.
#pragma once

#include <string>

namespace gm {

class MarkingPanel;

// The console's own buttons, by the names a request (and a script's `click`) gives them.
constexpr const char* kFrameButtonName = "FrameButton";
constexpr const char* kResumeButtonName = "ResumeButton";

// Installs STOP's Esc and starts the idle poll of the request slot (a Qt timer of the panel's
// event loop). Once, after the panel's window stands.
void StartConsoleLink(MarkingPanel& panel);
// Only STOP's Esc at a yield (what StartConsoleLink installs first).
void InstallConsoleStopOfThePanel();
// Whether the console may ask for a click on the control `name`.
bool ConsoleMayClick(const std::string& name);
// STOP from a script: the request the console makes, through the block.
void AskConsoleStop();

}  // namespace gm
