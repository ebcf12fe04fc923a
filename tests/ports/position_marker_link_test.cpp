// The position marker is made only as a new regular file of its own name: a link of that name
// planted in a folder others may write makes no file where it leads.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ports/position_marker.h"
#include "support/station_fixture.h"

namespace gm::test {
namespace {

namespace fs = std::filesystem;

using PositionMarkerLinkTest = StationTest;

TEST_F(PositionMarkerLinkTest, ALinkOfTheMarkersNameIsNotFollowed) {
  const std::string position_file = scratch + "/last.txt";
  const std::string marker = PositionMarkerPath(position_file);
  struct Case {
    const char* what;
    bool target_there;
  };
  for (const Case& c : {Case{"to a file not there", false}, Case{"to a file there", true}}) {
    SCOPED_TRACE(c.what);
    const std::string target = scratch + "/elsewhere.txt";
    fs::remove(target);
    fs::remove(marker);
    if (c.target_there) WriteFile("elsewhere.txt", "someone's");
    fs::create_symlink(target, marker);
    ResetPositionMarker();
    FindPositionMarker(position_file);
    ArmPositionMarker();
    ::testing::internal::CaptureStderr();
    BeforeAxisStep(1);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said,
              "girdlemark: cannot write " + marker +
                  ": a symbolic link stands there, not a regular file: the position cannot be "
                  "protected and will be lost if the program ends abnormally\n");
    EXPECT_EQ(fs::exists(target), c.target_there);
    if (c.target_there) {
      EXPECT_EQ(ReadFile(target), "someone's");
    }
    EXPECT_TRUE(fs::is_symlink(marker));
  }
  ResetPositionMarker();
}

}  // namespace
}  // namespace gm::test
