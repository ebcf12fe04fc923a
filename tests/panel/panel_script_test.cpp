// Scripts of operator input: what is refused before anything runs, and commands given at yields
// inside a running operation.
#include <fstream>

#include "core/machine_state.h"
#include "files/paths.h"
#include "panel/command_script.h"
#include "panel/script_runner.h"
#include "panel_fixture.h"

namespace gm {
namespace {

TEST(ParseScriptTest, ReadsEveryCommandWithItsLineAndYields) {
  ParsedScript s = ParseScript(
      "# a comment\n"
      "\n"
      "click Command3\r\n"
      "@yield 5 key Esc\n"
      "@yield 5 snapshot after esc.txt\n"
      "@yield 9 click Label9\n"
      "type Text4 12 5\n"
      "key  \n"
      "focus Command7\n"
      "grab shot.png\n"
      "close\n");
  ASSERT_EQ(s.error, "");
  // The size checks are ASSERTs because the indexing below would run past the end of a shorter
  // vector.
  ASSERT_EQ(s.steps.size(), 6u);
  const ScriptStep& home = s.steps[0];
  EXPECT_EQ(home.command.kind, ScriptCommand::Kind::Click);
  EXPECT_EQ(home.command.control, ControlId::Command3);
  EXPECT_EQ(home.command.line, 3);
  // Two commands may share one yield number: both entries for yield 5 are kept, in the order
  // written.
  ASSERT_EQ(home.at_yields.size(), 3u);
  EXPECT_EQ(home.at_yields[0].yield_number, 5u);
  EXPECT_EQ(home.at_yields[0].command.argument, "Esc");
  EXPECT_EQ(home.at_yields[1].command.argument, "after esc.txt");
  EXPECT_EQ(home.at_yields[2].command.control, ControlId::Label9);
  EXPECT_EQ(home.at_yields[2].command.line, 6);
  EXPECT_EQ(s.steps[1].command.argument, "12 5");  // typed text keeps its blanks
  // The first blank after "key" separates the argument and the second one is the argument, so
  // trimming the line's end would lose this key.
  EXPECT_EQ(s.steps[2].command.argument, " ");     // a lone blank is the key Space
  EXPECT_EQ(s.steps[3].command.kind, ScriptCommand::Kind::Focus);
  EXPECT_EQ(s.steps[4].command.kind, ScriptCommand::Kind::Grab);
  EXPECT_EQ(s.steps[5].command.kind, ScriptCommand::Kind::Close);
}

// The error texts are compared whole, so a change of wording in the parser must be made here too.
// A bad @yield or @delay is reported with its own line, not that of the command it follows.
TEST(ParseScriptTest, RefusesWhatCannotBeDoneNamingTheLine) {
  const struct {
    const char* script;
    const char* error;
  } cases[] = {
      {"click Command1\npress Command1\n", "line 2: unknown command 'press'"},
      {"click Command9\n", "line 1: unknown control 'Command9'"},
      {"click Text4\n", "line 1: click needs a button or label, not 'Text4'"},
      {"focus Label9\n", "line 1: focus needs a button or text box, not 'Label9'"},
      {"click\n", "line 1: click needs a control name"},
      {"type Text4\n", "line 1: type needs a text after the control name"},
      {"key Escape\n", "line 1: unknown key 'Escape' (one character, Esc, Space, Enter, Tab)"},
      {"key\n", "line 1: unknown key '' (one character, Esc, Space, Enter, Tab)"},
      {"snapshot\n", "line 1: snapshot needs a file name"},
      {"close now\n", "line 1: close takes nothing after it"},
      {"@yield 3 key Esc\n", "line 1: @yield must follow a command"},
      {"click Command3\n@yield 0 key Esc\n",
       "line 2: @yield needs a yield number from 1 on, not '0'"},
      {"click Command3\n@yield x key Esc\n",
       "line 2: @yield needs a yield number from 1 on, not 'x'"},
      {"click Command3\n@yield 7 key Esc\n@yield 6 key Esc\n",
       "line 3: @yield numbers after one command must not decrease"},
      {"click Command3\n@yield 7\n", "line 2: @yield needs a command after its number"},
      {"click Command3\n@yield 7 @yield 8 key Esc\n",
       "line 2: @yield needs a command after its number"},
      {"click Command3\n@yield 7 jump\n", "line 2: unknown command 'jump'"},
      {"click Command3\n@delay 0 click StopButton\n",
       "line 2: @delay needs a Delay number from 1 on, not '0'"},
      {"click Command3\n@delay 5 click Command1\n",
       "line 2: @delay takes only 'click StopButton' or 'key K'"},
      {"click Command3\n@delay 5 click StopButton\n@delay 4 click StopButton\n",
       "line 3: @delay numbers after one command must not decrease"},
  };
  for (const auto& c : cases) {
    ParsedScript s = ParseScript(c.script);
    EXPECT_EQ(s.error, c.error) << c.script;
    EXPECT_TRUE(s.steps.empty()) << c.script;
  }
}

class ScriptRunTest : public test::PanelTest {
 protected:
  // Parses and runs a script in one go. A failed ASSERT here leaves only this helper, not the
  // calling test; the panel is then not run and end_status stays empty, so the caller's check of
  // it fails as well.
  void Run(const std::string& text) {
    ParsedScript s = ParseScript(text);
    ASSERT_EQ(s.error, "");
    RunScript(panel(), s.steps);
  }
};

// Yield numbers count through the whole click and do not start again with the second homing: the
// first stops at yield 5, the second at yield 8, three yields later. The total of exactly 8 shows
// that neither goes on yielding after its Esc.
TEST_F(ScriptRunTest, EscAtAYieldStopsTheRunningHomingAndTheScriptClosesThePanel) {
  Start();
  // Taken after Start, so that only the yields of the script are counted.
  const uint64_t yields_before = YieldCount();
  // The Home button homes twice; an Esc in each homing stops both.
  Run("click Command3\n@yield 5 key Esc\n@yield 8 key Esc\n");
  EXPECT_EQ(qt->Caption(ControlId::Label7), "Homing Interrupted - Stopped");
  EXPECT_EQ(YieldCount() - yields_before, 8u);
  EXPECT_EQ(end_status, 0);  // closed at the end: the unload ran
  EXPECT_TRUE(FileExists(scratch + "/last.txt"));
}

TEST_F(ScriptRunTest, HomingWithoutEscRunsToTheSwitches) {
  Start();
  Run("click Command3\n");
  EXPECT_EQ(qt->Caption(ControlId::Label7), "Homing Done");
  EXPECT_EQ(end_status, 0);
}

// Both snapshots go to one file, and the "+" between them changes values but not the number of
// lines, so the second begins exactly halfway.
TEST_F(ScriptRunTest, SnapshotsAppendControlsAndFields) {
  Start();
  const std::string path = scratch + "/snap.txt";
  Run("snapshot " + path + "\nkey +\nsnapshot " + path + "\nclose\n");
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size() % 2, 0u);
  const size_t half = lines.size() / 2;
  EXPECT_EQ(lines[1],
            "control Command1 visible=1 enabled=1 text=\"&Park\" bg=240,240,240 fg=0,0,0");
  // Looks only at the half that begins at `from`, so a line of one snapshot cannot satisfy a check
  // meant for the other.
  auto has = [&](size_t from, const std::string& line) {
    return std::find(lines.begin() + from, lines.begin() + from + half, line) !=
           lines.begin() + from + half;
  };
  EXPECT_TRUE(has(0,
                  "control Label10 visible=1 enabled=1 text=\"ROTATE && MARK\" "
                  "bg=255,0,0 fg=255,255,255"));
  EXPECT_TRUE(has(0,
                  "control Label6 visible=0 enabled=1 text=\"LASER    ON\" "
                  "bg=255,0,0 fg=255,255,0"));
  EXPECT_TRUE(has(0, "field JogSpeedIndex 1"));
  EXPECT_TRUE(has(0, "field FocusAdjust <empty>"));
  // The "+" key moved the index from 1 to 2, and the jog amount in Label18 follows it.
  EXPECT_TRUE(has(half, "field JogSpeedIndex 2"));
  EXPECT_TRUE(has(half, "control Label18 visible=1 enabled=1 text=\"2\" bg=255,255,192 fg=0,0,0"));
  EXPECT_EQ(end_status, 0);
}

// The click ends with its @yield 1 command still waiting; the script reports that through the exit
// status instead of passing over it.
TEST_F(ScriptRunTest, AYieldThatNeverComesMakesTheExitStatusOne) {
  Start();
  Run("click Command1\n@yield 1 key Esc\n");  // park never yields
  EXPECT_EQ(end_status, 1);
}

}  // namespace
}  // namespace gm

namespace gm {
namespace {

TEST(ParseScriptTest, TheConsolesPictureIsFoundForTheCheckAndStopNeedsNoConsole) {
  ParsedScript s = ParseScript(
      "click Command6\n"
      "@yield 50 click StopButton\n"
      "grab-console c.png\n");
  ASSERT_TRUE(s.error.empty()) << s.error;
  ASSERT_EQ(s.steps.size(), 2u);
  EXPECT_EQ(s.steps[0].at_yields[0].command.kind, ScriptCommand::Kind::ClickStop);
  EXPECT_EQ(s.steps[1].command.kind, ScriptCommand::Kind::GrabConsole);
  EXPECT_EQ(s.steps[1].command.argument, "c.png");
  EXPECT_EQ(ConsoleLine(s.steps), 3);
  EXPECT_EQ(ConsoleLine(ParseScript("click Command6\nkey Esc\n").steps), 0);
  EXPECT_EQ(ConsoleLine(ParseScript("click Command6\n@delay 9 click StopButton\n").steps), 0);
  EXPECT_EQ(ParseScript("grab-console\n").error, "line 1: grab-console needs a file name");
}

}  // namespace
}  // namespace gm
