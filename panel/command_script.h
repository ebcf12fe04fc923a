// Scripts of operator input for the panel, one command a line:
//   click NAME          a button or label clicked with the left mouse button; StopButton is
//                       the console's STOP: its request through the status block, with or
//                       without a console; FrameButton and ResumeButton the console's Frame
//                       and Resume (they act without the console's window)
//   key K               one key typed on the focused control: one character, Esc, Space, Enter, Tab
//   focus NAME          the focus moved to a button or text box
//   type NAME TEXT      the focus moved to NAME, then TEXT typed there keystroke by keystroke
//   snapshot FILE       every control's state and every machine-state field appended to FILE,
//                       and with the console open the line "monitor state=NAME [NAME...]"
//   grab FILE           a picture of the window saved to FILE (PNG)
//   grab-console FILE   a picture of the console saved to FILE (PNG)
//   geometry FILE       where every control stands on the screen, appended to FILE
//   close               the window closed as the operator closes it
//   @yield N COMMAND    COMMAND given at the N-th yield counted from the start of the last
//                       command above that is not an @ line
//   @delay N click StopButton
//                       STOP given inside the N-th Delay counted from the start of the last
//                       command above that is not an @ line, before its first pass (where no
//                       yield comes: the positioning, a dwell, a homing's back-off)
//   @delay N key K      K typed there: it waits in the window's input, as a key typed while
//                       the routines step does, until a yield handles it or a look for Esc
//                       takes it
// Lines starting with "#" and blank lines are skipped. The whole script is checked before any of
// it runs. grab-console needs the console (--console): ConsoleLine() finds it, and the program
// refuses such a script without the console, naming the line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/controls.h"

namespace gm {

struct ScriptCommand {
  enum class Kind {
    Click,
    ClickStop,
    ClickFrame,
    ClickResume,
    Key,
    Focus,
    Type,
    Snapshot,
    Grab,
    GrabConsole,
    Geometry,
    Close
  };
  Kind kind = Kind::Close;
  ControlId control = ControlId::None;  // click, focus, type
  std::string argument;                 // the key name, the text typed, or the file
  int line = 0;                         // line number in the script, from 1
};

struct ScriptYield {
  uint64_t yield_number;  // the yield's (or the Delay's) number from the step's command, from 1
  ScriptCommand command;
};

// A command and the commands given at yields while it runs, in increasing yield number.
struct ScriptStep {
  ScriptCommand command;
  std::vector<ScriptYield> at_yields;
  std::vector<ScriptYield> at_delays;  // STOP and keys only
};

struct ParsedScript {
  std::vector<ScriptStep> steps;
  std::string error;  // empty when the script is sound: "line 3: unknown control 'Label99'"
};

ParsedScript ParseScript(const std::string& text);

// The line of the first command that needs the console (grab-console), @yield lines included;
// 0 when none does.
int ConsoleLine(const std::vector<ScriptStep>& steps);

// The named keys and whether `name` is one of them or a single character.
bool IsKeyName(const std::string& name);

}  // namespace gm
