// The lock after an abnormal end: with a position marker found at start, the marking buttons and
// rotate-and-mark are refused until a homing finds both switches; park, home, jogs and the
// toggles work meanwhile, and the console's banner tells the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "commands/command_fixture.h"
#include "console/console_state.h"
#include "files/paths.h"
#include "motion/park_home.h"
#include "panel/commands/button_clicks.h"
#include "panel/commands/position_lock.h"
#include "ports/position_marker.h"
#include "support/para_file.h"

namespace gm::test {
namespace {

class PositionLockTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    WriteFile("para.txt", ParaText());
    WriteFile("last.txt.moving", "left by a run that was killed\r\n");
    ASSERT_TRUE(FindPositionMarker(ProgramFile(kPositionFileName)));
    WriteFile("drive_c/tesk3d/abc.txt", " 1000 -500  0 \r\n 1000 -480  20 \r\n");
  }
  bool BannerUncertain() const {
    ConsoleInputs in{&CurrentConsoleActivity(), false, PositionUncertain(), false, false};
    const std::vector<std::string> names = ConsoleStateNames(in);
    return std::find(names.begin(), names.end(), "POSITION UNCERTAIN") != names.end();
  }
  std::vector<int32_t> Motors() const {
    return {Position(SimAxis::Rotation), Position(SimAxis::Height), Position(SimAxis::Focus)};
  }
};

TEST_F(PositionLockTest, MarkingWaitsForAHomingThatFindsBothSwitches) {
  struct Refused {
    const char* name;
    std::function<void()> command;
  };
  const Refused refused[] = {
      {"MARK ", [] { Command6Click(); }},
      {"Get Data and MARK", [] { Command2Click(); }},
      {"rotate and mark", [this] { Key('8'); }},
  };
  const std::vector<int32_t> before = Motors();
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.name);
    SetCaption(ControlId::Label7, "");
    r.command();
    EXPECT_EQ(toolkit->Caption(ControlId::Label7), kHomeFirstStatus);
    EXPECT_EQ(Motors(), before);
    EXPECT_TRUE(station->marks().empty());
    EXPECT_FALSE(CurrentConsoleActivity().stopped);  // refused, not started and stopped
  }
  EXPECT_FALSE(FileExists(DrivePath(kAbc1Path)));  // nothing converted either
  EXPECT_TRUE(BannerUncertain());

  // What does not mark still works: a jog, a toggle, park.
  Key('6');
  EXPECT_NE(Motors(), before);
  const int output = Output();
  Key('2');
  EXPECT_NE(Output(), output);
  Command1Click();
  EXPECT_EQ(toolkit->Caption(ControlId::Label7), "Motor Parked");

  // A homing stopped before both switches leaves the lock on.
  AtYield(3, [] { Machine().StopRequested = -1; });
  HomeAxes();
  Command6Click();
  EXPECT_EQ(toolkit->Caption(ControlId::Label7), kHomeFirstStatus);

  HomeAxes();
  ASSERT_EQ(toolkit->Caption(ControlId::Label7), "Homing Done");
  EXPECT_FALSE(BannerUncertain());
  Command6Click();
  EXPECT_FALSE(station->marks().empty());
  EXPECT_NE(toolkit->Caption(ControlId::Label7), kHomeFirstStatus);
}

TEST_F(PositionLockTest, AnAcceptedSavedPositionLocksNothing) {
  AcceptSavedPosition(true);
  EXPECT_FALSE(PositionUncertain());
  EXPECT_FALSE(BannerUncertain());
  Command6Click();
  EXPECT_FALSE(station->marks().empty());
}

}  // namespace
}  // namespace gm::test
