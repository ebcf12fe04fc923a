// ParkMotors: the spindle back to 0 degrees in one go.
#include <gtest/gtest.h>

#include "motion/park_home.h"
#include "motion/stepper.h"
#include "support/station_fixture.h"
#include "trace_reading.h"

namespace gm::test {
namespace {

struct ParkCase {
  double start;
  int rot_steps;  // net RotSteps after the park: -n in direction 1, +n in direction 0
  double degree_after;
  const char* label;
};

class ParkTest : public StationTest, public ::testing::WithParamInterface<ParkCase> {
 protected:
  void SetUp() override {
    StationTest::SetUp();
    FillTables();
    UseRegisterBlock();
    m().StepsPerDegree = Loose(1600) / Loose(360);
    m().CurHeight = 10;
    m().CurFocus = 20;
    LatchPhases();  // the station's motors start at their first energised pattern
  }
};

TEST_P(ParkTest, TurnsTheWholeWayAndCorrectsTheDegree) {
  const ParkCase& c = GetParam();
  m().CurDegree = Loose::Real(c.start);
  uint64_t yields = YieldCount();
  ParkMotors();
  EXPECT_EQ(m().RotSteps, c.rot_steps);
  EXPECT_EQ(station->position(SimAxis::Rotation), c.rot_steps);
  EXPECT_NEAR(m().CurDegree.ToDouble(), c.degree_after, 1e-9);
  EXPECT_EQ(toolkit->Caption(ControlId::Label1), c.label);
  EXPECT_EQ(toolkit->Caption(ControlId::Label7), "Motor Parked");
  EXPECT_TRUE(toolkit->Visible(ControlId::Label7));
  EXPECT_EQ(YieldCount(), yields);  // park never yields
}

INSTANTIATE_TEST_SUITE_P(
    Degrees, ParkTest,
    ::testing::Values(ParkCase{90, -400, 0, "0"},   // 400 steps in direction 1
                      ParkCase{200, -889, 0, "0"},  // the direct way; -0.025 is below 0.2
                      // 1333 steps back are more than 1200: 267 forward to 360.1, which the
                      // display range brings to 0.1 without the residue of 360.1 - 360.
                      ParkCase{300, 267, 0.1, "0.1"},
                      ParkCase{0.1, 0, 0, "0"},   // no step; 0.1 is below 0.2
                      ParkCase{-0.5, 2, 0, "0"},  // 2 steps up to -0.05: below 0.2
                      ParkCase{10.3, -46, 0, "0"}));

TEST_F(ParkTest, StepsOnlyTheSpindleRepaintsAndShowsThePositions) {
  m().CurDegree = 90;
  int repaints = toolkit->repaints();
  StartCapture();
  ParkMotors();
  std::vector<std::string> lines = TraceLines();
  EXPECT_EQ(PortWrites(lines).size(), 400u * 92u);
  EXPECT_EQ(CountLines(lines, "yield"), 0);
  EXPECT_EQ(m().HeightSteps, 0);
  EXPECT_EQ(m().FocusSteps, 0);
  EXPECT_EQ(toolkit->Caption(ControlId::Label2), "10");
  EXPECT_EQ(toolkit->Caption(ControlId::Label3), "20");
  EXPECT_EQ(toolkit->repaints(), repaints + 3);  // after the steps, ShowPosition, the status
  EXPECT_TRUE(station->faults().empty());
}

TEST_F(ParkTest, ParkWithEmptyTablesMovesTheBookkeepingOnly) {
  // Start-up parks before the half-step tables are filled: no coil is driven.
  ResetMachine();
  UseRegisterBlock();
  m().StepsPerDegree = Loose(1600) / Loose(360);
  m().CurDegree = 45;
  ParkMotors();
  EXPECT_EQ(m().RotSteps, -200);
  EXPECT_EQ(m().RotPhase, 0);  // 200 steps back: a multiple of 8
  EXPECT_TRUE(m().CurDegree == 0);
  EXPECT_EQ(station->motor_byte(), 0);
  EXPECT_EQ(station->output_byte() & 15, 0);
}

}  // namespace
}  // namespace gm::test
