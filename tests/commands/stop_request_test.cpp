// The stop key across the long operations: Esc from a focused button reaches homing and the
// marking run at their next yield; a stale Esc is cleared when the next operation starts.
#include <gtest/gtest.h>

#include <algorithm>

#include "commands/command_fixture.h"
#include "core/machine_state.h"
#include "marking/marking_run.h"
#include "motion/park_home.h"
#include "panel/commands/button_clicks.h"
#include "support/para_file.h"

namespace gm {
namespace {

class StopRequestTest : public test::CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    WriteFile("para.txt", test::ParaText());
  }
  void EscAtYield(uint64_t n) {
    AtYield(n, [this] { toolkit->Post([] { ForwardKeyToCommands(27); }); });
  }
  // A short path at the current position, so that the run starts marking at once.
  void WritePath() {
    StandAtTheStart();
    WriteFile(DrivePath("c:\\tesk3d\\abc.txt"),
              " 1000 -500  0 \r\n 1000 -500  9 \r\n 1000 -500  18 \r\n 1000 -500  27 \r\n");
  }
  bool StatusShown(const std::string& text) const {
    const auto& history = toolkit->CaptionHistory(ControlId::Label7);
    return std::find(history.begin(), history.end(), text) != history.end();
  }
};

TEST_F(StopRequestTest, EscStopsHomingAndTheSecondHomingOfTheClickRunsThrough) {
  EscAtYield(5);
  Command3Click();
  EXPECT_TRUE(StatusShown("Homing Interrupted - Stopped"));
  EXPECT_EQ(toolkit->Caption(ControlId::Label7), "Homing Done");
  EXPECT_EQ(m().CurHeight.ToDouble(), -2500);
  EXPECT_EQ(m().CurFocus.ToDouble(), 1800);
}

TEST_F(StopRequestTest, StaleEscDoesNotStopHoming) {
  Key(27);
  HomeAxes();
  EXPECT_FALSE(StatusShown("Homing Interrupted - Stopped"));
  EXPECT_EQ(toolkit->Caption(ControlId::Label7), "Homing Done");
  EXPECT_TRUE(station->height_switch_closed());
  EXPECT_TRUE(station->focus_switch_closed());
}

TEST_F(StopRequestTest, EscStopsTheMarkingRun) {
  WritePath();
  EscAtYield(3);
  RunMarking();
  EXPECT_TRUE(StatusShown("Marking Interrupted - Stopped"));
  EXPECT_FALSE(station->laser_firing());
}

TEST_F(StopRequestTest, StaleEscDoesNotStopTheMarkingRun) {
  WritePath();
  Key(27);
  RunMarking();
  EXPECT_FALSE(StatusShown("Marking Interrupted - Stopped"));
  EXPECT_TRUE(StatusShown("Marking OVER"));
  EXPECT_EQ(m().StopRequested.value(), 0);
  EXPECT_FALSE(station->laser_firing());
}

// Esc during a turn nested in homing stops the turn; homing, polling after the same yield,
// stops as well.
TEST_F(StopRequestTest, EscInATurnNestedInHomingStopsBoth) {
  AtYield(3, [this] { toolkit->Post([] { ForwardKeyToCommands('8'); }); });
  EscAtYield(13);
  HomeAxes();
  EXPECT_EQ(Position(SimAxis::Rotation), 10);
  EXPECT_EQ(toolkit->Caption(ControlId::Label7), "Homing Interrupted - Stopped");
}

}  // namespace
}  // namespace gm
