// The six jog keys: steps of one axis with no yield, one latch, the position kept with the key's
// fixed sign, the positions shown; a failing statement skipped and the next one run.
#include <gtest/gtest.h>

#include "commands/command_fixture.h"
#include "core/machine_state.h"

namespace gm {
namespace {

using test::CommandTest;

struct JogCase {
  char key;
  SimAxis axis;
  int moved;          // half-steps the station's motor makes (its own sense of direction)
  ControlId label;    // where the position shows
  std::string shown;  // the position after the jog, as shown
};

class JogKeyTest : public CommandTest, public ::testing::WithParamInterface<JogCase> {};

// At speed 1 every jog key makes 8 half-steps: 1.8 degrees, 4 microns of height (2 steps per
// micron), 16 microns of focus (0.5 steps per micron).
TEST_P(JogKeyTest, MovesOneAxisAndKeepsItsPosition) {
  const JogCase& c = GetParam();
  m().CurDegree = 100;
  m().CurHeight = 500;
  m().CurFocus = 300;
  const int repaints = toolkit->repaints();
  Key(c.key);
  for (SimAxis axis : {SimAxis::Rotation, SimAxis::Height, SimAxis::Focus})
    EXPECT_EQ(Position(axis), axis == c.axis ? c.moved : 0) << static_cast<int>(axis);
  EXPECT_TRUE(station->faults().empty());
  EXPECT_EQ(toolkit->Caption(c.label), c.shown);
  EXPECT_EQ(YieldsSinceStart(), 0u);             // a jog never yields
  EXPECT_EQ(toolkit->repaints(), repaints + 1);  // ShowPosition's repaint
}

INSTANTIATE_TEST_SUITE_P(
    Keys, JogKeyTest,
    ::testing::Values(JogCase{'9', SimAxis::Height, 8, ControlId::Label2, "504"},
                      JogCase{'7', SimAxis::Height, -8, ControlId::Label2, "496"},
                      JogCase{'1', SimAxis::Focus, -8, ControlId::Label3, "284"},
                      JogCase{'3', SimAxis::Focus, 8, ControlId::Label3, "316"},
                      JogCase{'6', SimAxis::Rotation, 8, ControlId::Label1, "101.8"},
                      JogCase{'4', SimAxis::Rotation, -8, ControlId::Label1, "98.2"}));

TEST_F(CommandTest, SixAtTopSpeedTurnsHalfARevolutionBackIntoRange) {
  m().JogSpeedIndex = 9;
  m().CurDegree = 270;
  Key('6');
  EXPECT_EQ(Position(SimAxis::Rotation), 800);
  EXPECT_EQ(m().RotSteps.ToDouble(), 800);
  EXPECT_NEAR(m().CurDegree.ToDouble(), 90, 1e-9);  // 450 brought back by one turn
  EXPECT_EQ(toolkit->Caption(ControlId::Label1), "90");
  EXPECT_EQ(toolkit->Caption(ControlId::Label18), "100");
}

TEST_F(CommandTest, ThreeAtSpeedOneAddsEightStepsOfFocus) {
  m().CurFocus = 0;
  m().FocusStepsPerMicron = Loose::Real(0.3);  // single precision: 8 / 0.3f
  Key('3');
  EXPECT_EQ(Position(SimAxis::Focus), 8);
  EXPECT_EQ(m().FocusSteps.value(), 8);
  EXPECT_DOUBLE_EQ(m().CurFocus.ToDouble(), 8 / static_cast<double>(0.3f));
}

// The sign of the position update belongs to the key, not to the motor's direction.
TEST_F(CommandTest, InversionTurnsTheMotorNotTheBookkeeping) {
  m().HeightInvert = Loose::Real(1);
  m().CurHeight = 0;
  Key('9');
  EXPECT_EQ(Position(SimAxis::Height), -8);
  EXPECT_EQ(m().CurHeight.ToDouble(), 4);
}

// A scale of 0 makes the position update fail: the axis has moved, the position stays, and the
// positions are still shown.
struct ZeroScaleCase {
  char key;
  SimAxis axis;
  Loose MachineState::*scale_field;  // null: the single-precision focus scale
};

class ZeroScaleTest : public CommandTest, public ::testing::WithParamInterface<ZeroScaleCase> {};

TEST_P(ZeroScaleTest, AxisMovesPositionStays) {
  const ZeroScaleCase& c = GetParam();
  if (c.scale_field) {
    m().*c.scale_field = Loose::Real(0);
  } else {
    m().FocusStepsPerMicron = Loose::Real(0);
  }
  m().CurDegree = 45;
  m().CurHeight = 500;
  m().CurFocus = 300;
  SetCaption(ControlId::Label1, "");
  Key(c.key);
  EXPECT_EQ(Position(c.axis), 8);
  EXPECT_EQ(m().CurDegree.ToDouble(), 45);
  EXPECT_EQ(m().CurHeight.ToDouble(), 500);
  EXPECT_EQ(m().CurFocus.ToDouble(), 300);
  EXPECT_EQ(toolkit->Caption(ControlId::Label1), "45");  // ShowPosition ran
}

INSTANTIATE_TEST_SUITE_P(
    Scales, ZeroScaleTest,
    ::testing::Values(ZeroScaleCase{'6', SimAxis::Rotation, &MachineState::StepsPerDegree},
                      ZeroScaleCase{'9', SimAxis::Height, &MachineState::HeightStepsPerMicron},
                      ZeroScaleCase{'3', SimAxis::Focus, nullptr}));

// A step that fails (the 16-bit focus counter full) is skipped and the loop goes on; the
// position update and the display still follow.
TEST_F(CommandTest, FailingStepsAreSkippedAndTheJogFinishes) {
  m().FocusSteps = 32763;
  m().CurFocus = 0;
  Key('3');
  EXPECT_EQ(m().FocusSteps.value(), 32767);
  EXPECT_EQ(m().FocusPhase.value(), 0);  // eight phase moves, four of them never counted
  EXPECT_EQ(m().CurFocus.ToDouble(), 16);
  EXPECT_EQ(toolkit->Caption(ControlId::Label3), "16");
}

}  // namespace
}  // namespace gm
