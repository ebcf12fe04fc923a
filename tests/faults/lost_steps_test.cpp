// Lost steps: half-steps the motor did not follow. The station records each one as a fault. The
// drive runs open loop, so a park ends short by the lost steps while the bookkeeping says it
// arrived; homing is closed loop and still brings each axis onto its switch.
#include "core/machine_state.h"
#include "fault_fixture.h"
#include "motion/park_home.h"
#include "toolkit/toolkit.h"

namespace gm::test {
namespace {

TEST_F(FaultTest, LostStepsOfAParkAreRecordedAndLeaveTheSpindleShort) {
  m().CurDegree = 90;  // park: 400 half-steps back in direction 1
  station->InjectLostSteps(SimAxis::Rotation, 3);
  ParkMotors();

  ASSERT_EQ(station->faults().size(), 3u);
  for (const SimFault& f : station->faults()) EXPECT_EQ(f.axis, SimAxis::Rotation);
  EXPECT_EQ(m().RotSteps, -400);
  EXPECT_EQ(station->position(SimAxis::Rotation), -397);
  EXPECT_TRUE(m().CurDegree == 0);  // what the panel believes
  EXPECT_EQ(toolkit->Caption(ControlId::Label7), "Motor Parked");
}

TEST_F(FaultTest, HomingFindsTheSwitchesDespiteLostSteps) {
  station->InjectLostSteps(SimAxis::Height, 5);
  station->InjectLostSteps(SimAxis::Focus, 7);
  HomeAxes();

  int height_faults = 0, focus_faults = 0;
  for (const SimFault& f : station->faults()) {
    height_faults += f.axis == SimAxis::Height;
    focus_faults += f.axis == SimAxis::Focus;
  }
  EXPECT_EQ(height_faults, 5);
  EXPECT_EQ(focus_faults, 7);
  EXPECT_EQ(toolkit->Caption(ControlId::Label7), "Homing Done");
  EXPECT_TRUE(station->height_switch_closed());
  EXPECT_TRUE(station->focus_switch_closed());
  EXPECT_TRUE(m().CurHeight == -2500);
  EXPECT_TRUE(m().CurFocus == 1800);
  // The back-off lost its first steps and the seek went on until the switches closed: each
  // motor stands off its step counter by the steps it lost.
  EXPECT_EQ(m().HeightSteps - station->position(SimAxis::Height), 5);
  EXPECT_EQ(station->position(SimAxis::Focus) - m().FocusSteps, 7);
}

}  // namespace
}  // namespace gm::test
