// A height home switch that never closes: the Home button's two homings step the height axis
// pass after pass, with no limit, until Esc ends each of them; the axis never counts as homed.
// A focus home switch that never closes: the homing ends where the focus step counter ends, with
// words that say which switch to check, and the position is not taken as known.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "core/machine_state.h"
#include "fault_fixture.h"
#include "panel/commands/button_clicks.h"
#include "ports/position_marker.h"
#include "toolkit/toolkit.h"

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

TEST_F(FaultTest, FocusSwitchThatNeverClosesEndsTheHomingNamingTheSwitch) {
  station->settings().focus_switch_at = INT32_MAX;  // beyond anywhere the axis goes
  const uint64_t start = YieldCount();
  EXPECT_NO_THROW(Command3Click());

  // The seek steps the focus until its 16-bit step counter is full, and the click's second
  // homing does not follow.
  EXPECT_EQ(m().FocusSteps, 32767);
  EXPECT_EQ(station->position(SimAxis::Focus), 32767);
  EXPECT_LT(YieldCount() - start, 33000u);
  const std::string said = toolkit->Caption(ControlId::Label7);
  const auto& history = toolkit->CaptionHistory(ControlId::Label7);
  EXPECT_EQ(std::count(history.begin(), history.end(), said), 1);
  EXPECT_TRUE(toolkit->Visible(ControlId::Label7));
  EXPECT_TRUE(StatusLineShowsError());
  for (const char* word : {"focus", "axis 3", "home switch", "check"})
    EXPECT_NE(said.find(word), std::string::npos) << word << " in: " << said;
  EXPECT_EQ(said.find("Overflow"), std::string::npos) << said;
  // The height switch was found; the focus counted from where it stood; not homed.
  EXPECT_TRUE(station->height_switch_closed());
  EXPECT_NEAR(m().CurFocus.ToDouble(), 32767 / static_cast<double>(m().FocusStepsPerMicron.value()),
              1e-3);
  EXPECT_TRUE(PositionUncertain());
  EXPECT_FALSE(laser_ever_fired());
}

}  // namespace
}  // namespace gm::test
