// The dispatcher's frame: the jog speed ring and its display, keys that are no command, the
// enable gate of the movement keys, and the stop key.
#include <gtest/gtest.h>

#include "commands/command_fixture.h"
#include "core/machine_state.h"

namespace gm {
namespace {

using test::CommandTest;

struct SpeedCase {
  int start_index;
  double start_steps;
  std::string keys;
  int index;          // JogSpeedIndex after the keys
  std::string label;  // Label18 after the keys
};

class JogSpeedTest : public CommandTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(JogSpeedTest, WalksTheRingAndShowsTheAmount) {
  const SpeedCase& c = GetParam();
  m().JogSpeedIndex = c.start_index;
  m().JogSteps = Loose::Real(c.start_steps);
  Keys(c.keys);
  EXPECT_EQ(m().JogSpeedIndex.ToDouble(), c.index);
  EXPECT_EQ(toolkit->Caption(ControlId::Label18), c.label);
  EXPECT_EQ(m().JogSteps.LabelText(), c.label);
}

INSTANTIATE_TEST_SUITE_P(Keys, JogSpeedTest,
                         ::testing::Values(
                             // Row 0 selects no amount: the one before stays in force and on show.
                             SpeedCase{9, 100, "+", 0, "100"}, SpeedCase{9, 100, "++", 1, "1"},
                             SpeedCase{1, 1, "-", 0, "1"}, SpeedCase{1, 1, "--", 9, "100"},
                             SpeedCase{1, 1, "+", 2, "2"}, SpeedCase{1, 1, "++", 3, "2.5"},
                             SpeedCase{1, 1, "+++", 4, "5"}, SpeedCase{1, 1, "++++", 5, "10"},
                             SpeedCase{1, 1, "+++++", 6, "12.5"},
                             SpeedCase{1, 1, "++++++", 7, "25"},
                             SpeedCase{1, 1, "+++++++", 8, "50"}, SpeedCase{9, 100, "-", 8, "50"},
                             SpeedCase{0, 12.5, "x", 0, "12.5"}, SpeedCase{4, 1, "-+", 4, "5"}));

TEST_F(CommandTest, KeysThatAreNoCommandOnlyRewriteTheJogDisplay) {
  m().JogSpeedIndex = 6;
  m().JogSteps = Loose::Real(12.5);
  // Matching is by exact character: capitals and look-alikes are no command.
  for (char key : {'x', 'E', '0', '.', '\r', '='}) {
    SetCaption(ControlId::Label18, "stale");
    const std::vector<std::string> fields = Fields();
    const std::vector<std::string> labels = Labels();
    const uint64_t latches = station->output_latches() + station->motor_latches();
    const int repaints = toolkit->repaints();
    Key(key);
    EXPECT_EQ(toolkit->Caption(ControlId::Label18), "12.5") << key;
    SetCaption(ControlId::Label18, "stale");
    EXPECT_EQ(Fields(), fields) << key;
    EXPECT_EQ(Labels(), labels) << key;
    EXPECT_EQ(station->output_latches() + station->motor_latches(), latches) << key;
    EXPECT_EQ(toolkit->repaints(), repaints) << key;
  }
}

// With the movement keys disabled, "8" and the six jog keys do nothing; the speed keys, Esc and
// the toggles still work. A gate that reads as no number keeps the movement keys disabled.
class DisabledGateTest : public CommandTest, public ::testing::WithParamInterface<Loose> {};

TEST_P(DisabledGateTest, MovementKeysDoNothingTheRestWorks) {
  m().ManualControlEnabled = GetParam();
  m().CurDegree = 10;
  m().CurHeight = 20;
  m().CurFocus = 30;
  m().JogSpeedIndex = 4;
  m().JogSteps = 5;
  Key('x');  // the jog display brought up to date
  for (char key : {'8', '9', '7', '1', '3', '6', '4'}) {
    const std::vector<std::string> fields = Fields();
    const std::vector<std::string> labels = Labels();
    const uint64_t latches = station->output_latches() + station->motor_latches();
    Key(key);
    EXPECT_EQ(Fields(), fields) << key;
    EXPECT_EQ(Labels(), labels) << key;
    EXPECT_EQ(station->output_latches() + station->motor_latches(), latches) << key;
  }
  EXPECT_EQ(YieldsSinceStart(), 0u);

  Key('+');
  EXPECT_EQ(m().JogSpeedIndex.ToDouble(), 5);
  EXPECT_EQ(toolkit->Caption(ControlId::Label18), "10");
  Key('-');
  EXPECT_EQ(m().JogSpeedIndex.ToDouble(), 4);
  Key(27);
  EXPECT_EQ(m().StopRequested.value(), -1);
  Keys("52!e");
  EXPECT_EQ(m().LaserState.ToDouble(), 0);
  EXPECT_EQ(m().VacuumState.ToDouble(), 1);
  EXPECT_EQ(m().LightState.ToDouble(), 1);
  EXPECT_EQ(m().ViewState.ToDouble(), 1);
  EXPECT_EQ(Output(), 64 + 32 + 128 + 3);  // laser on, vacuum off, lights off, rotation pattern 3
}

INSTANTIATE_TEST_SUITE_P(Gate, DisabledGateTest,
                         ::testing::Values(Loose(), Loose(0), Loose::Real(2), Loose::Real(-1),
                                           Loose::Real(1.5), Loose::Text("yes")));

TEST_F(CommandTest, EscWhileIdleStaysRequested) {
  SetCaption(ControlId::Label18, "stale");
  Key(27);
  EXPECT_EQ(m().StopRequested.value(), -1);
  EXPECT_EQ(toolkit->Caption(ControlId::Label18), "1");  // Esc goes on to the jog display
  Keys("x+5");                                           // no other key clears it
  EXPECT_EQ(m().StopRequested.value(), -1);
}

}  // namespace
}  // namespace gm
