// HomeAxes on the simulated station: back-off, seek, the positions given, the report, Esc.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "motion/park_home.h"
#include "motion/stepper.h"
#include "support/station_fixture.h"
#include "trace_reading.h"

namespace gm::test {
namespace {

class HomeTest : public StationTest {
 protected:
  void SetUp() override {
    StationTest::SetUp();
    FillTables();
    UseRegisterBlock(888);
    WriteParameters(0);
    m().HomedHeight = -10000;  // as start-up leaves it
    m().CurDegree = 0;
    LatchPhases();  // the station's motors start at their first energised pattern
  }

  // para.txt with the delays RotDelay = rot_delay, the axis delays 0, height home -7000 and
  // focus home 2500.5.
  void WriteParameters(int rot_delay) {
    WriteFile("para.txt", "1, dwell\r\n0, mark delay\r\n" + std::to_string(rot_delay) +
                              ", rotation delay\r\n0, height delay\r\n0, focus delay\r\n"
                              "-7000, height home\r\n2500.5, focus home\r\n2, height scale\r\n"
                              "2.5, focus scale\r\n0, rotation invert\r\n0, height invert\r\n"
                              "0, focus invert\r\n0, rotation offset\r\n50, point gap\r\n"
                              "0, laser inverted\r\n1, manual control\r\n");
  }

  // Queues the Esc key's effect as an event of the `n`-th yield from now.
  int PressEscAtYield(uint64_t n) {
    uint64_t at = YieldCount() + n;
    return AddYieldObserver([this, at](uint64_t number) {
      if (number == at) toolkit->Post([] { Machine().StopRequested = -1; });
    });
  }
};

TEST_F(HomeTest, FindsBothSwitchesAndGivesTheHomeValues) {
  m().HeightHomeValue = 1;  // replaced by the parameter file at the start of homing
  m().RotDelay = 9;
  uint64_t yields = YieldCount();
  HomeAxes();

  // Back-off 51 away; the switches close 200 half-steps the other side of the start.
  EXPECT_EQ(station->position(SimAxis::Height), -200);
  EXPECT_EQ(station->position(SimAxis::Focus), 200);
  EXPECT_EQ(m().HeightSteps, -200);
  EXPECT_EQ(m().FocusSteps, 200);
  EXPECT_EQ(YieldCount() - yields, 252u);  // 251 stepping passes and the one that finds both
  EXPECT_TRUE(station->faults().empty());

  EXPECT_TRUE(m().RotDelay == 0);
  EXPECT_EQ(m().HomedHeight.value(), -7000);
  EXPECT_EQ(m().CurHeight.kind(), Loose::Kind::Int32);
  EXPECT_TRUE(m().CurHeight == -7000);
  EXPECT_TRUE(m().CurFocus == 2500.5);
  EXPECT_EQ(toolkit->Caption(ControlId::Label2), "-7000");
  EXPECT_EQ(toolkit->Caption(ControlId::Text2), "-7000");
  EXPECT_EQ(toolkit->Caption(ControlId::Label3), "2500.5");
  EXPECT_EQ(toolkit->Caption(ControlId::Text3), "2500.5");
  EXPECT_EQ(toolkit->Caption(ControlId::Label1), "0");
  EXPECT_EQ(toolkit->Caption(ControlId::Label7), "Homing Done");
  EXPECT_TRUE(toolkit->Visible(ControlId::Label7));
  const std::vector<std::string>& history = toolkit->History(ControlId::Label7);
  ASSERT_GE(history.size(), 2u);
  EXPECT_EQ(history[0], "<shown>");
  EXPECT_EQ(history[1], "");
  EXPECT_EQ(m().StopRequested.value(), 0);
}

TEST_F(HomeTest, ReadsTheSwitchesThreeTimesPerPass) {
  WriteParameters(3);  // back-off waits 6; seek waits 3, or 6 once one axis is found
  StartCapture();
  HomeAxes();
  std::vector<std::string> lines = TraceLines();
  EXPECT_EQ(CountLines(lines, "yield"), 252);
  EXPECT_EQ(CountLines(lines, "inpb "), 252 * 3 * 6);  // 3 readings of 2 x 3 status reads
  // Both found in the same pass: only the back-off's 102 waits are doubled.
  EXPECT_EQ(CountLines(lines, "delay 6"), 102);
}

TEST_F(HomeTest, DoublesTheWaitOfTheOtherAxisOnceOneIsFound) {
  // The height switch is still closed after the back-off: found in the first pass without a
  // step, and every focus step of the seek is then followed by twice the delay.
  WriteParameters(3);
  station->settings().height_switch_at = 100;
  StartCapture();
  HomeAxes();
  std::vector<std::string> lines = TraceLines();
  EXPECT_EQ(m().HeightSteps, 51);  // the back-off only
  EXPECT_EQ(m().FocusSteps, 200);
  EXPECT_EQ(CountLines(lines, "delay 6"), 102 + 251);
  EXPECT_EQ(CountLines(lines, "yield"), 252);
  EXPECT_EQ(toolkit->Caption(ControlId::Label7), "Homing Done");
}

TEST_F(HomeTest, SwitchThatNeverClosesKeepsItsAxisSteppingUntilEsc) {
  station->settings().focus_switch_at = INT32_MAX;
  int observer = PressEscAtYield(400);
  HomeAxes();
  RemoveObserver(observer);

  // The focus axis stepped in all 400 passes, the height axis until its switch closed.
  EXPECT_EQ(m().FocusSteps, -51 + 400);
  EXPECT_EQ(m().HeightSteps, -200);
  EXPECT_EQ(toolkit->Caption(ControlId::Label7), "Homing Interrupted - Stopped");
  EXPECT_TRUE(toolkit->Visible(ControlId::Label7));
}

// Where a homing cut short leaves an axis, in microns, decoded from the station's motor: from its
// switch point once a homing has found the switch, else from where it stood when homing began
// (the station's motors start at 0).
struct CutHoming {
  const char* name;
  int32_t height_switch, focus_switch;
  bool homed_before;  // a complete homing first, as the Home button's first one
  uint64_t esc_at_yield;
  bool height_on_switch_scale, focus_on_switch_scale;
};

TEST_F(HomeTest, CutShortGivesWhereTheAxesStandNeverAnEmptyOrHomedValueTheyDoNotHold) {
  const CutHoming cases[] = {
      {"focus switch never closes", -200, INT32_MAX, false, 400, true, false},
      {"neither switch found", INT32_MIN, INT32_MAX, false, 5, false, false},
      {"second homing cut in its seek", -200, 200, true, 3, true, true},
  };
  for (const CutHoming& c : cases) {
    SCOPED_TRACE(c.name);
    if (&c != cases) {  // a fresh station for each case
      TearDown();
      SetUp();
    }
    m().CurHeight = 500;
    m().CurFocus = 1000;
    if (c.homed_before) HomeAxes();
    station->settings().height_switch_at = c.height_switch;
    station->settings().focus_switch_at = c.focus_switch;
    int observer = PressEscAtYield(c.esc_at_yield);
    HomeAxes();
    RemoveObserver(observer);
    ASSERT_EQ(toolkit->Caption(ControlId::Label7), "Homing Interrupted - Stopped");

    // Height 2 half-steps per micron, home -7000 at -200; focus 2.5, home 2500.5 at 200.
    const double height_at = station->position(SimAxis::Height);
    const double focus_at = station->position(SimAxis::Focus);
    const double height =
        c.height_on_switch_scale ? -7000 + (height_at + 200) / 2 : 500 + height_at / 2;
    const double focus =
        c.focus_on_switch_scale ? 2500.5 + (focus_at - 200) / 2.5 : 1000 + focus_at / 2.5;
    EXPECT_FALSE(m().CurHeight.IsEmpty());
    EXPECT_FALSE(m().CurFocus.IsEmpty());
    EXPECT_DOUBLE_EQ(m().CurHeight.ToDouble(), height);
    EXPECT_DOUBLE_EQ(m().CurFocus.ToDouble(), focus);
    EXPECT_EQ(toolkit->Caption(ControlId::Label2), m().CurHeight.LabelText());
    EXPECT_EQ(toolkit->Caption(ControlId::Label3), m().CurFocus.LabelText());
  }
}

TEST_F(HomeTest, EachHomingClearsAnEarlierStopRequest) {
  // The Home button runs two homings; an Esc that ended the first does not end the second.
  station->settings().focus_switch_at = INT32_MAX;
  int observer = PressEscAtYield(300);
  HomeAxes();
  RemoveObserver(observer);
  EXPECT_EQ(m().StopRequested.value(), -1);
  station->settings().focus_switch_at = 200;
  HomeAxes();
  EXPECT_EQ(toolkit->Caption(ControlId::Label7), "Homing Done");
  EXPECT_TRUE(m().CurFocus == 2500.5);
  EXPECT_EQ(station->position(SimAxis::Focus), 200);
}

TEST_F(HomeTest, Mode0ReadsTheSwitchCardAndTouchesNoRegister) {
  ResetMachine();
  FillTables();
  m().PortMode = 0;  // no port file: PortBase unset
  m().HomedHeight = -10000;
  // Without a register block only the output byte reaches the station, so the height and focus
  // motors cannot turn: switches closed where the motors stand.
  station->settings().height_switch_at = 0;
  station->settings().focus_switch_at = 0;
  StartCapture();
  HomeAxes();
  std::vector<std::string> lines = TraceLines();
  EXPECT_EQ(toolkit->Caption(ControlId::Label7), "Homing Done");
  EXPECT_EQ(CountLines(lines, "yield"), 1);
  EXPECT_EQ(CountLines(lines, "input_byte 1 = "), 3);
  EXPECT_EQ(CountLines(lines, "inpb "), 0);
  for (const PortWrite& w : PortWrites(lines)) EXPECT_EQ(w.routine, "outpor") << w;
  EXPECT_TRUE(station->stray_ports().empty());
  EXPECT_TRUE(station->stray_reads().empty());
  EXPECT_EQ(m().HeightSteps, 51);
  EXPECT_EQ(m().FocusSteps, -51);
  EXPECT_TRUE(m().CurHeight == -7000);
  EXPECT_TRUE(m().CurFocus == 2500.5);
}

}  // namespace
}  // namespace gm::test
