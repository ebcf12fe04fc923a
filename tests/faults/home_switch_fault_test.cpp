// A height home switch that never closes: the Home button's two homings step the height axis
// pass after pass, with no limit, until Esc ends each of them; the axis never counts as homed.
#include <climits>
#include <cstdint>

#include "core/machine_state.h"
#include "fault_fixture.h"
#include "panel/commands/button_clicks.h"
#include "platform/toolkit.h"

namespace gm::test {
namespace {

TEST_F(FaultTest, HomeSwitchThatNeverClosesStepsUntilEscThenReportsTheStop) {
  station->settings().height_switch_at = INT32_MIN;  // far below anywhere the axis goes
  // Esc after every 3000 yields: homing yields once per seek pass, so each homing of the button
  // makes 3000 passes before it sees the stop request.
  const Loose height_before = m().CurHeight;
  const uint64_t start = YieldCount();
  int esc = AddYieldObserver([start](uint64_t number) {
    if ((number - start) % 3000 == 0) Machine().StopRequested = -1;
  });
  Command3Click();
  RemoveObserver(esc);

  EXPECT_EQ(YieldCount() - start, 6000u);
  EXPECT_EQ(toolkit->Caption(ControlId::Label7), "Homing Interrupted - Stopped");
  EXPECT_TRUE(toolkit->Visible(ControlId::Label7));
  // Two back-offs of 51 steps up, then a step down in every pass: the counter and the motor agree.
  EXPECT_EQ(m().HeightSteps, 2 * (51 - 3000));
  EXPECT_EQ(station->position(SimAxis::Height), m().HeightSteps);
  EXPECT_FALSE(station->height_switch_closed());
  // Not homed: the height is counted from where it stood, as far as the motor went; the focus
  // switch was found.
  EXPECT_TRUE(m().CurHeight == height_before + Loose(m().HeightSteps) / m().HeightStepsPerMicron);
  EXPECT_EQ(toolkit->Caption(ControlId::Label2), m().CurHeight.LabelText());
  EXPECT_TRUE(m().CurFocus == 1800);
  EXPECT_TRUE(station->faults().empty());
  EXPECT_FALSE(laser_ever_fired());
}

}  // namespace
}  // namespace gm::test
