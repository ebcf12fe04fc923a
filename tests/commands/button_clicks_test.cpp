// The click handlers: the key labels are their keys; park, home twice, reset parameters.
#include <gtest/gtest.h>

#include "commands/command_fixture.h"
#include "core/machine_state.h"
#include "panel/commands/button_clicks.h"
#include "support/para_file.h"

namespace gm {
namespace {

using test::CommandTest;

// Runs the panel's click handlers against the simulated station and checks what they leave behind.
// The parameterized test takes a snapshot after a label click, starts the machine again, presses
// the matching key and expects the same snapshot. The other tests cover the closed movement gate,
// the park and the reread of the parameters.
struct ClickCase {
  const char* name;
  void (*click)();
  char key;
};

class LabelClickTest : public CommandTest, public ::testing::WithParamInterface<ClickCase> {
 protected:
  // Everything a command can change: fields, labels, latched bytes, motors, yields.
  std::vector<std::string> Outcome() {
    std::vector<std::string> outcome = Fields();
    for (const std::string& label : Labels()) outcome.push_back(label);
    outcome.push_back("output " + std::to_string(Output()));
    outcome.push_back("motor " + std::to_string(station->motor_byte()));
    outcome.push_back("rotation " + std::to_string(Position(SimAxis::Rotation)));
    // Counted from the end of start-up, so the two runs compare whatever the counter stood at
    // before.
    outcome.push_back("yields " + std::to_string(YieldsSinceStart()));
    return outcome;
  }
};

TEST_P(LabelClickTest, ClickEqualsTheKeyOnAFocusedButton) {
  const ClickCase& c = GetParam();
  const std::vector<std::string> at_start = Outcome();
  c.click();
  const std::vector<std::string> by_click = Outcome();
  // Without this check a click and a key that both do nothing would pass as equal.
  EXPECT_NE(by_click, at_start) << "the click changed nothing";
  // The key needs a fresh start: '5' is a toggle, so after a click on Label8 it would undo the
  // change instead of repeating it.
  StartAgain();
  Key(c.key);
  EXPECT_EQ(by_click, Outcome());
}

INSTANTIATE_TEST_SUITE_P(Labels, LabelClickTest,
                         ::testing::Values(ClickCase{"Label8", Label8Click, '5'},
                                           ClickCase{"Label9", Label9Click, '2'},
                                           ClickCase{"Label10", Label10Click, '8'},
                                           ClickCase{"Label11", Label11Click, 'e'},
                                           ClickCase{"Label12", Label12Click, '!'}),
                         [](const auto& named) { return std::string(named.param.name); });

TEST_F(CommandTest, RotateLabelDoesNothingWithManualControlOff) {
  m().ManualControlEnabled = Loose::Real(0);
  const std::vector<std::string> labels = Labels();
  Label10Click();
  EXPECT_EQ(Position(SimAxis::Rotation), 0);
  EXPECT_EQ(Labels(), labels);
}

TEST_F(CommandTest, ParkTurnsTheSpindleBackToZero) {
  m().CurDegree = 90;
  Command1Click();
  // 90 degrees at 1600 / 360 steps per degree is 400 half-steps, made in the negative direction.
  EXPECT_EQ(Position(SimAxis::Rotation), -400);
  EXPECT_EQ(m().CurDegree.ToDouble(), 0);
  EXPECT_EQ(toolkit->Caption(ControlId::Label7), "Motor Parked");
}

TEST_F(CommandTest, ResetParametersRereadsTheFileAndRepaints) {
  test::ParaValues para;
  para.items[0] = "3";   // LaserDwell
  para.items[15] = "0";  // ManualControlEnabled
  // Start-up left these two fields at 0 and 1, so the 3 and 0 expected below can come only from
  // this file.
  WriteFile("para.txt", test::ParaText(para));
  const int repaints = toolkit->repaints();
  Command7Click();
  EXPECT_EQ(m().LaserDwell.ToDouble(), 3);
  EXPECT_EQ(m().ManualControlEnabled.ToDouble(), 0);
  EXPECT_EQ(toolkit->repaints(), repaints + 2);  // the reader's own and the button's
}

}  // namespace
}  // namespace gm
