// "last.txt" that cannot be written when the panel closes: the failure names last.txt, the
// previous file stays as it was with nothing half-made beside it, and the unload still made its
// last output write first.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/machine_state.h"
#include "core/settings_files.h"
#include "fault_fixture.h"
#include "startup/startup.h"
#include "support/file_faults.h"

namespace gm::test {
namespace {

TEST_F(FaultTest, UnwritablePositionFileIsNamedAndThePreviousOneKept) {
  const std::string last = WriteFile("last.txt", " 12.5 -250  1500  3 \r\n");
  // The program's folder is not writable for the user the panel runs as (the file itself is).
  ::chmod(scratch.c_str(), 0755);
  ::chmod(last.c_str(), 0666);
  m().OutputBits = 160;  // vacuum and lights off
  m().CurDegree = 90;
  m().CurHeight = -100;
  m().CurFocus = 200;

  for (bool unload : {false, true}) {
    SCOPED_TRACE(unload ? "closing the panel" : "WritePositionFile");
    RuntimeError e = RaisedBy([&] {
      AsUnprivilegedUser user;
      ASSERT_TRUE(user.unprivileged()) << "cannot give up root";
      unload ? PanelUnload() : WritePositionFile();
    });
    EXPECT_EQ(e.code(), ErrorCode::PathFileAccessError);
    EXPECT_EQ(e.subject(), last);
    EXPECT_NE(e.Report().find("last.txt (Permission denied"), std::string::npos) << e.Report();
    // At the close the report also says what it costs.
    EXPECT_EQ(e.Report().find(kPositionNotSaved) != std::string::npos, unload) << e.Report();
    EXPECT_EQ(ReadFile(last), " 12.5 -250  1500  3 \r\n");
    EXPECT_EQ(FolderNames(scratch), (std::vector<std::string>{"drive_c", "last.txt", "para.txt"}));
    if (unload) {
      // The unload's writes (the last output byte, the control release, the motor byte left on
      // the data lines) went out before the save failed.
      EXPECT_EQ(station->data_register(), station->motor_byte());
      EXPECT_EQ(station->control_register(), 0);
    }
  }
}

}  // namespace
}  // namespace gm::test
