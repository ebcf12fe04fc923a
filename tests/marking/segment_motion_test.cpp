// Segment motion: the interleave of the second axis, the lead-axis choice, the stop inside a
// segment, paced steps and the laser bit, seen from the simulated station.
#include <string>

#include "core/machine_state.h"
#include "marking/segment_motion.h"
#include "motion/latch_cycles.h"
#include "support/marking_fixture.h"

namespace gm::test {
namespace {

std::string Repeat(const std::string& s, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += s;
  return out;
}

// One segment with the literal counts from `from` to `to`.
Loose Move(const PathPoint& from, const PathPoint& to) {
  return MoveSegment(LiteralSteps(from, to, StepScalesOfMachine()));
}

// Degrees for a whole number of spindle half-steps (1600 a turn).
double Deg(int steps) {
  return steps * 360.0 / 1600.0;
}

struct InterleaveCase {
  const char* name;
  double lead;    // focus microns: the lead axis
  double second;  // height microns: the second axis
  std::string expected;
};

class InterleaveTest : public MarkingTest, public ::testing::WithParamInterface<InterleaveCase> {};

TEST_P(InterleaveTest, SecondAxisStepsWithTheLeadThenIsCorrected) {
  const InterleaveCase& c = GetParam();
  LogYields();
  Move(Point(0, 0, 0), Point(c.lead, c.second, 0));
  EXPECT_EQ(Log(), c.expected);
  EXPECT_EQ(Pos(SimAxis::Focus), c.lead);
  EXPECT_EQ(Pos(SimAxis::Height), c.second);
  EXPECT_TRUE(station->faults().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, InterleaveTest,
    ::testing::Values(
        // interval 2.5 -> 2: steps at i = 0, 2, 4, then one back
        InterleaveCase{"Lead5Second2", 5, 2, "F+H+|F+|F+H+|F+|F+H+|H-"},
        InterleaveCase{"Lead5SecondMinus2", 5, -2, "F+H-|F+|F+H-|F+|F+H-|H+"},
        InterleaveCase{"Lead10Second3", 10, 3, "F+H+|F+|F+|F+H+|F+|F+|F+H+|F+|F+|F+H+|H-"},
        // 1.67 -> 2: five steps, one more forward
        InterleaveCase{"Lead10Second6", 10, 6, Repeat("F+H+|F+|", 5) + "H+"},
        // 1.43 -> 1: ten steps, three back
        InterleaveCase{"Lead10Second7", 10, 7, Repeat("F+H+|", 10) + "H-H-H-"},
        InterleaveCase{"Lead7Second0", 7, 0, Repeat("F+|", 7)},
        InterleaveCase{"AllZero", 0, 0, ""}),
    [](const ::testing::TestParamInfo<InterleaveCase>& named) { return named.param.name; });

TEST_F(MarkingTest, OnATieTheLaterTestLeads) {
  // nF = nH = 40, nR = 10: height leads, rotation second (every 4th), focus third (every step).
  LogYields();
  Move(Point(0, 0, 0), Point(40, 40, Deg(10)));
  EXPECT_EQ(Log(), Repeat("H+R+F+|H+F+|H+F+|H+F+|", 10));

  // All three equal: rotation leads, height second, focus third.
  log.clear();
  Move(Point(40, 40, Deg(10)), Point(30, 30, 0));
  EXPECT_EQ(Log(), Repeat("R-H-F-|", 10));
  EXPECT_TRUE(station->faults().empty());
}

TEST_F(MarkingTest, StopInASegmentCutsTheLeadAndCompletesTheOthers) {
  // Rotation leads with 40 steps; height is second with 10 (every 4th lead step).
  SetLaserBit(true);
  LatchCycles(1);
  LogYields();
  PressEscAtYield(3);
  Move(Point(0, 0, 0), Point(0, 10, Deg(40)));
  // The laser goes off before anything else moves; height is then driven to the segment's end.
  EXPECT_EQ(Log(), "L1R+H+|R+|R+|L0" + Repeat("H+", 9));
  EXPECT_EQ(Pos(SimAxis::Rotation), 3);
  EXPECT_EQ(Pos(SimAxis::Height), 10);
  EXPECT_EQ(station->marks().size(), 4u);  // only the steps before the stop were marked
  EXPECT_EQ(toolkit->Caption(ControlId::Label7), "Marking Interuppted ... LASER OFF ");
  EXPECT_FALSE(toolkit->Visible(ControlId::Label6));
}

TEST_F(MarkingTest, PacedStepsMakeCountStepsWithoutYielding) {
  LogYields();
  PacedSteps(3, 1, 0);
  EXPECT_EQ(Log(), "");
  PacedSteps(3, 1, 3);
  PacedSteps(1, 0, 2);
  EXPECT_EQ(Log(), "F-F-F-R+R+");
}

TEST_F(MarkingTest, LaserBitFollowsItsPolarity) {
  struct Case {
    int inverted;
    bool on;
    int before, after;
  };
  const Case cases[] = {
      {0, true, 160, 224}, {0, false, 224, 160}, {0, true, 64, 64},
      {1, true, 224, 160}, {1, false, 160, 224}, {1, false, 64, 64},
  };
  for (const Case& c : cases) {
    m().LaserInverted = c.inverted;
    m().OutputBits = c.before;
    SetLaserBit(c.on);
    EXPECT_EQ(m().OutputBits.ToInt32(), c.after)
        << "inverted " << c.inverted << " on " << c.on << " from " << c.before;
  }
}

}  // namespace
}  // namespace gm::test
