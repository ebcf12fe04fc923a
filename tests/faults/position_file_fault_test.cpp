// "last.txt" that cannot be written when the panel closes: the failure names last.txt, the
// previous file stays as it was, and the unload still made its last output write first.
#include <filesystem>
#include <string>

#include "core/machine_state.h"
#include "core/settings_files.h"
#include "fault_fixture.h"
#include "startup/startup.h"

namespace gm::test {
namespace {

TEST_F(FaultTest, UnwritablePositionFileIsNamedAndThePreviousOneKept) {
  const std::string last = WriteFile("last.txt", " 12.5 -250  1500  3 \r\n");
  // The writer writes the new file beside the old one first; a folder of that name is in the way
  // (not empty, so that it stays there).
  WriteFile("last.txt.new/other", "x");
  m().OutputBits = 160;  // vacuum and lights off
  m().CurDegree = 90;
  m().CurHeight = -100;
  m().CurFocus = 200;

  for (bool unload : {false, true}) {
    SCOPED_TRACE(unload ? "closing the panel" : "WritePositionFile");
    RuntimeError e = RaisedBy([&] { unload ? PanelUnload() : WritePositionFile(); });
    EXPECT_EQ(e.subject(), last);
    EXPECT_NE(e.Report().find("last.txt"), std::string::npos) << e.Report();
    EXPECT_EQ(e.Report().find("last.txt.new"), std::string::npos) << e.Report();
    EXPECT_EQ(ReadFile(last), " 12.5 -250  1500  3 \r\n");
    if (unload) {
      // The unload's last output write and the control release went out before the save failed.
      EXPECT_EQ(station->data_register() & 0xF0, 160);
      EXPECT_EQ(station->control_register(), 0);
    }
  }
  EXPECT_EQ(ReadFile(last + ".new/other"), "x");
}

}  // namespace
}  // namespace gm::test
