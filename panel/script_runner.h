// Runs a checked script of operator input on the shown window once start-up is done, then closes
// the window as the operator closes it (its unload handler ends the process).
#pragma once

#include <string>
#include <vector>

#include "panel/command_script.h"
#include "panel/console_process.h"
#include "panel/marking_panel.h"

namespace gm {

// Gives each command in turn, handling the window's pending events before each. The @yield
// commands of a step are given from inside the yields of its command. A command that cannot be
// carried out (a snapshot file that cannot be written, a yield that never came) is reported on
// the standard error stream and makes the exit status 1; the script goes on. After a termination
// signal no further command is given, and the program ends as on a signal in the event loop.
// Those reports name `script_name` and the line ("girdlemark: FILE: line N: ..."). While the
// script runs, a refusal shown on the status line (ShowErrorStatus) also goes to the standard
// error stream, as "girdlemark: " and its caption, so that the script's log shows it.
// `console`: the console (click StopButton, grab-console, the snapshot's monitor
// line), or null when it is not open.
void RunScript(MarkingPanel& panel, const std::vector<ScriptStep>& steps,
               const std::string& script_name = "", ConsoleProcess* console = nullptr);

}  // namespace gm
