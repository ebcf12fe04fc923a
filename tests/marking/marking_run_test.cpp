// The marking run on the simulated station: status texts, positioning, the laser, the return,
// the final rotation, the offset, and a stop request on the path.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/machine_state.h"
#include "marking/marking_progress.h"
#include "marking/marking_run.h"
#include "marking/run_settings.h"
#include "support/marking_fixture.h"

namespace gm::test {
namespace {

const std::vector<std::string> kCompleteCaptions = {
    "Marking in Progress... Adjusting Initial Position",
    "Marking in Progress... Adjusting Position",
    "Marking in Progress... Adjusting Height",
    "Marking in Progress... Adjusting Focus",
    "Marking in Progress... LASER ON!!!  ",
    "Marking Over ... LASER OFF",
    "Going to Initial Position",
    "Marking OVER",
};

size_t Count(const std::vector<std::string>& log, const std::string& entry) {
  size_t n = 0;
  for (const std::string& e : log) n += e == entry;
  return n;
}

TEST_F(MarkingTest, CompleteRunReturnsToTheFirstRecordAndTheStartDegree) {
  m().FocusAdjust = Loose::Text("5");
  // Once round the spindle, 0 to 360 degrees, ending off the first record's height and focus.
  WritePointFile({{100, 50, 0}, {120, 60, 90}, {90, 40, 180}, {110, 55, 270}, {90, 30, 360}});
  RunMarking();

  EXPECT_EQ(Captions(), kCompleteCaptions);
  EXPECT_EQ(toolkit->History(ControlId::Label7).back(), "<hidden>");
  EXPECT_FALSE(toolkit->Visible(ControlId::Label6));
  EXPECT_TRUE(MarkingRunProblem().empty());
  // Height and focus are back at the first record; the turn of 1600 steps is not unwound.
  EXPECT_EQ(Pos(SimAxis::Height), 50);
  EXPECT_EQ(Pos(SimAxis::Focus), 105);
  EXPECT_EQ(Pos(SimAxis::Rotation), 1600);
  EXPECT_EQ(m().CurDegree, 0);
  EXPECT_EQ(m().CurHeight, 30);  // the last record's values
  EXPECT_EQ(m().CurFocus, 95);
  EXPECT_EQ(m().RotSteps, 0);
  EXPECT_EQ(m().HeightSteps, 0);
  EXPECT_EQ(m().FocusSteps, 0);
  // The laser fired once, over the path only.
  EXPECT_EQ(Count(log, "L1"), 1u);
  EXPECT_EQ(Count(log, "L0"), 1u);
  EXPECT_FALSE(station->laser_firing());
  EXPECT_FALSE(station->marks().empty());
  EXPECT_TRUE(station->faults().empty());
}

TEST_F(MarkingTest, ProgressCountsTheRecordsReached) {
  WritePointFile({{0, 0, 0}, {0, 2, 0}, {0, 2, 0}, {0, 4, 0}});
  std::vector<long> seen;
  AddObserverHandle(AddYieldObserver([&](uint64_t) {
    const MarkingProgress& p = CurrentMarkingProgress();
    EXPECT_TRUE(p.running);
    EXPECT_EQ(p.total, 4);
    if (seen.empty() || seen.back() != p.record) seen.push_back(p.record);
  }));
  RunMarking();
  EXPECT_EQ(seen, (std::vector<long>{1, 2, 3, 4}));
  EXPECT_FALSE(CurrentMarkingProgress().running);
}

// The return takes the spindle's counter back directly up to 1500 half-steps and a turn short
// beyond; the final rotation from the last record's degree to the start then goes the other way
// round (beyond 270 degrees). Records 0, 120, 240 and the last degree (carried rounding).
struct TurnCase {
  double last_degree;
  int counter;  // the spindle's half-steps over the path
  int ends_at;  // where the spindle stands after the run
};

class ReturnTurnTest : public MarkingTest, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(ReturnTurnTest, TakesATurnOffOnlyBeyond1500HalfSteps) {
  const TurnCase& c = GetParam();
  WritePointFile({{100, 50, 0}, {100, 50, 120}, {100, 50, 240}, {100, 50, c.last_degree}});
  int most = 0;
  AddObserverHandle(AddYieldObserver(
      [&](uint64_t) { most = std::max(most, static_cast<int>(Pos(SimAxis::Rotation))); }));
  RunMarking();
  EXPECT_EQ(most, c.counter);
  EXPECT_EQ(Pos(SimAxis::Rotation), c.ends_at);
  EXPECT_EQ(m().CurDegree, 0);
  EXPECT_TRUE(station->faults().empty());
}

INSTANTIATE_TEST_SUITE_P(Counters, ReturnTurnTest,
                         ::testing::Values(
                             // Straight back 1450, then the other way round 150 forward.
                             TurnCase{326.25, 1450, 150},
                             // A turn short: 90 forward to 1600, then 90 forward again.
                             TurnCase{339.75, 1510, 1690}));

TEST_F(MarkingTest, ReturnByCountersHonoursInvertedAxes) {
  // Inverted axes count down in direction 0: the return must still bring each counter to 0.
  m().RotInvert = 1;
  m().HeightInvert = 1;
  m().FocusInvert = 1;
  WritePointFile({{100, 50, 0}, {120, 60, 90}, {90, 40, 180}, {110, 30, 270}, {80, 20, 360}});
  RunMarking();
  EXPECT_EQ(Pos(SimAxis::Height), -50);
  EXPECT_EQ(Pos(SimAxis::Focus), -100);
  EXPECT_EQ(Pos(SimAxis::Rotation), -1600);
  EXPECT_EQ(m().CurDegree, 0);
  EXPECT_TRUE(station->faults().empty());
}

TEST_F(MarkingTest, PerSegmentRoundingEndsEverySegmentAtTheSumOfItsRoundedSteps) {
  CurrentMarkingRunSettings().rounding = SegmentRounding::PerSegment;
  // Scales and values that make every segment round by itself, ties to even.
  m().HeightStepsPerMicron = 0.5;
  m().FocusStepsPerMicron = Loose(0.25);
  const std::vector<std::array<double, 3>> records = {{4, 3, 2.5}, {6, 6, 2.6125}, {8, 5, 2.8375},
                                                      {10, 5, 10}, {10, 5, 10},    {3, 8, 5.5},
                                                      {1, 1, 100}, {7, 2, 99.9},   {5, 9, 0.3}};
  WritePointFile(records);
  std::vector<std::array<int32_t, 3>> at_show;
  OnShowPosition([&] {
    at_show.push_back({Pos(SimAxis::Rotation), Pos(SimAxis::Height), Pos(SimAxis::Focus)});
  });
  RunMarking();

  // Positioning from (0, 0, 0) to the first record, then one segment per record.
  std::array<double, 3> from = {0, 0, 0};
  std::array<long, 3> sum = {0, 0, 0};
  ASSERT_GE(at_show.size(), records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    const auto& to = records[i];
    sum[0] += std::lrint((to[2] - from[2]) * (1600.0 / 360.0));
    sum[1] += std::lrint((to[1] - from[1]) * 0.5);
    sum[2] += std::lrint((to[0] - from[0]) * 0.25);
    from = to;
    EXPECT_EQ(at_show[i][0], sum[0]) << "rotation after record " << i + 1;
    EXPECT_EQ(at_show[i][1], sum[1]) << "height after record " << i + 1;
    EXPECT_EQ(at_show[i][2], sum[2]) << "focus after record " << i + 1;
  }
  EXPECT_TRUE(station->faults().empty());
}

TEST_F(MarkingTest, StopOnThePathTurnsTheLaserOffAndReturnsOnlyTheSpindle) {
  m().RotOffsetSteps = 5;
  // Segment 1 to 2: height leads with 80 steps, the spindle (40 steps) is second.
  WritePointFile({{10, 20, 0}, {10, 100, 9}, {10, 20, 0}});
  LogYields();
  PressEscAtYield(5);
  RunMarking();

  EXPECT_EQ(Captions(), (std::vector<std::string>{
                            "Marking in Progress... Adjusting Initial Position",
                            "Marking in Progress... Adjusting Position",
                            "Marking in Progress... Adjusting Height",
                            "Marking in Progress... Adjusting Focus",
                            "Marking in Progress... LASER ON!!!  ",
                            "Marking Interuppted ... LASER OFF ",
                            "Marking Interuppted ... LASER OFF ",
                            "Marking Over ... LASER OFF",
                            "Going to Initial Position",
                            "Marking Interrupted - Stopped",
                        }));
  // The laser goes off right after the fifth yield, before any further step.
  std::string text = Log();
  size_t fifth = 0;
  for (int i = 0; i < 5; ++i) fifth = text.find('|', fifth) + 1;
  EXPECT_EQ(text.substr(fifth, 2), "L0");
  EXPECT_EQ(Count(log, "L1"), 1u);
  EXPECT_FALSE(station->laser_firing());
  // Height stays where the cut lead left it, focus at the first record; spindle and offset back.
  EXPECT_EQ(Pos(SimAxis::Height), 25);
  EXPECT_EQ(Pos(SimAxis::Focus), 10);
  EXPECT_EQ(Pos(SimAxis::Rotation), 0);
  EXPECT_EQ(m().CurDegree, 0);
  EXPECT_EQ(m().StopRequested, -1);
  EXPECT_EQ(toolkit->History(ControlId::Label7).back(), "<hidden>");
  EXPECT_TRUE(station->faults().empty());
}

TEST_F(MarkingTest, StopInASpindleLedSegmentEndsTheSpindleAtTheStartDegree) {
  m().RotOffsetSteps = 5;
  m().CurDegree = 10;
  // 10 to 30 degrees is 89 steps; segment 1 to 2 is led by the spindle, 40 steps (9 degrees),
  // with height second. The stop cuts it after 7 of them.
  WritePointFile({{10, 20, 30}, {10, 30, 39}, {10, 20, 30}});
  PressEscAtYield(7);
  RunMarking();

  EXPECT_EQ(Captions().back(), "Marking Interrupted - Stopped");
  // Back from 39 degrees is 129 steps, less the 33 the segment left undone: the spindle and the
  // offset end where the run started, and the panel says so.
  EXPECT_EQ(Pos(SimAxis::Rotation), 0);
  EXPECT_EQ(Pos(SimAxis::Height), 30);
  EXPECT_EQ(m().CurDegree, 10);
  EXPECT_EQ(toolkit->Caption(ControlId::Label1), "10");
  EXPECT_TRUE(station->faults().empty());
}

TEST_F(MarkingTest, StopInsideASegmentShowsWhereEveryAxisStands) {
  struct Case {
    const char* name;
    std::vector<std::array<double, 3>> records;  // radius, height, angle
    int esc_at_yield;
    int height_invert, focus_invert;
    SegmentRounding rounding;
  };
  // From the start (10 degrees, 300, 3255): record 1 lies off the step grid of both axes, so the
  // positioning already ends between grid and record. Segment 1 to 2 of the height-led paths is
  // 20 height steps with the focus and spindle interleaved; of the focus-led ones 99 focus steps.
  const std::vector<std::array<double, 3>> height_led = {{3251.3, 303, 20}, {3252, 403, 22}};
  const std::vector<std::array<double, 3>> focus_led = {{3251.3, 303, 20}, {3300.8, 313, 21}};
  const Case cases[] = {
      {"height-led", height_led, 7, 0, 0, SegmentRounding::Carried},
      {"height-led, per-segment", height_led, 13, 0, 0, SegmentRounding::PerSegment},
      {"focus-led", focus_led, 30, 0, 0, SegmentRounding::Carried},
      {"focus-led, both axes inverted", focus_led, 61, 1, 1, SegmentRounding::Carried},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (&c != cases) {  // a fresh station for each case
      TearDown();
      SetUp();
    }
    m().StepsPerDegree = Loose(1600) / Loose(360);
    m().HeightStepsPerMicron = 0.2;
    m().FocusStepsPerMicron = 2;
    m().HeightInvert = c.height_invert;
    m().FocusInvert = c.focus_invert;
    m().RotOffsetSteps = 3;
    m().CurDegree = 10;
    m().CurHeight = 300;
    m().CurFocus = 3255;
    CurrentMarkingRunSettings().rounding = c.rounding;
    WritePointFile(c.records);
    PressEscAtYield(c.esc_at_yield);
    RunMarking();
    ASSERT_EQ(Captions().back(), "Marking Interrupted - Stopped");

    // The station's position in the machine's units, from where the run started (its motors
    // start at 0 there); an inverted axis's motor turns the other way as its coordinate grows.
    const double degree = 10 + Pos(SimAxis::Rotation) * 360.0 / 1600;
    const double height = 300 + (c.height_invert ? -1 : 1) * Pos(SimAxis::Height) / 0.2;
    const double focus = 3255 + (c.focus_invert ? -1 : 1) * Pos(SimAxis::Focus) / 2.0;
    EXPECT_DOUBLE_EQ(m().CurDegree.ToDouble(), degree);
    EXPECT_DOUBLE_EQ(m().CurHeight.ToDouble(), height);
    EXPECT_DOUBLE_EQ(m().CurFocus.ToDouble(), focus);
    EXPECT_EQ(toolkit->Caption(ControlId::Label2), m().CurHeight.LabelText());
    EXPECT_EQ(toolkit->Caption(ControlId::Label3), m().CurFocus.LabelText());
    EXPECT_TRUE(station->faults().empty());
  }
}

TEST_F(MarkingTest, SingleRecordWithOffsetDwellsAndTakesTheOffsetBack) {
  m().RotOffsetSteps = 5;
  WritePointFile({{0, 0, 0}});
  std::vector<std::string> degrees_shown;
  OnShowPosition([&] { degrees_shown.push_back(toolkit->Caption(ControlId::Label1)); });
  RunMarking();
  // Five steps forward before the file is read, five back at the very end; the laser comes on
  // for the dwell only.
  EXPECT_EQ(Log(), "R+R+R+R+R+L1L0R-R-R-R-R-");
  EXPECT_EQ(Captions(), kCompleteCaptions);
  for (const std::string& shown : degrees_shown) EXPECT_EQ(shown, "0");
  EXPECT_EQ(m().CurDegree, 0);
}

TEST_F(MarkingTest, FinalDegreeRoundsToOneDecimalAndSnapsNearZero) {
  struct Case {
    double start, record, expected;
  };
  const Case cases[] = {
      {0, 45, 0},
      {9, 45, 9},
      {10, 45, 9.9},  // 35 degrees are 155.6 steps: 156 there and back
      {0, 359.9, 0},  // ends at -0.1: shown as 0
      // Back from 10 to 350 the short way ends at -10, which is 350, not 0.
      {350, 10, 350},
  };
  for (const Case& c : cases) {
    m().CurDegree = c.start;
    WritePointFile({{0, 0, c.record}});
    RunMarking();
    EXPECT_NEAR(m().CurDegree.ToDouble(), c.expected, 1e-9)
        << "start " << c.start << " record " << c.record;
  }
  EXPECT_TRUE(station->faults().empty());
}

}  // namespace
}  // namespace gm::test
