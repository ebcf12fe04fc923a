// Esc stops a running marking run wherever the focus is in the window: on the focus adjustment
// box and on "&Reset Parameters" as on the buttons that pass every key to the commands.
#include <string>

#include "core/machine_state.h"
#include "files/paths.h"
#include "panel/command_script.h"
#include "panel/script_runner.h"
#include "panel_fixture.h"

namespace gm {
namespace {

class EscAnywhereTest : public test::PanelTest {};

TEST_F(EscAnywhereTest, EscStopsTheRunWhicheverControlHasTheFocus) {
  for (const char* focused : {"Text4", "Command7", "Command2", "Command1"}) {
    SCOPED_TRACE(focused);
    Restart();
    m().CurDegree = 0;
    m().CurHeight = -500;
    m().CurFocus = 1000;
    WriteFile(DrivePath(kAbcPath),
              " 1000 -500  0 \r\n 1000 -500  9 \r\n 1000 -500  18 \r\n 1000 -500  27 \r\n");
    ParsedScript s = ParseScript(std::string("click Command6\n@yield 1 focus ") + focused +
                                 "\n@yield 2 key Esc\n");
    ASSERT_EQ(s.error, "");
    RunScript(panel(), s.steps);
    EXPECT_EQ(qt->Caption(ControlId::Label7), "Marking Interrupted - Stopped");
    EXPECT_EQ(m().StopRequested.value(), -1);
    EXPECT_EQ(end_status, 0);
  }
}

}  // namespace
}  // namespace gm
