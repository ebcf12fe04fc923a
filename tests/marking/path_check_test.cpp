// The check before a run refuses a path the axes cannot travel: a record beyond the height or
// focus travel from where the run starts, or a focus step counter that would leave its 16 bits
// on the way. Nothing moves and the laser stays off; Label7 names the record, the axis and the
// limit.
#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/machine_state.h"
#include "marking/marking_run.h"
#include "marking/run_settings.h"
#include "panel/commands/button_clicks.h"
#include "support/marking_fixture.h"

namespace gm::test {
namespace {

struct TravelCase {
  const char* name;
  std::vector<std::array<double, 3>> records;  // radius, height, angle
  std::function<void(MachineState&, MarkingRunSettings&)> set;
  std::string expected;  // after "point file c:\tesk3d\abc.txt: "
};

class TravelCheckTest : public MarkingTest, public ::testing::WithParamInterface<TravelCase> {
 protected:
  void SetUp() override {
    MarkingTest::SetUp();
    m().CurHeight = 300;
    m().CurFocus = 3255;
    m().FocusAdjust = 5;
    m().RotOffsetSteps = 5;
  }
};

TEST_P(TravelCheckTest, RefusesThePathBeforeAnythingMoves) {
  const TravelCase& c = GetParam();
  if (c.set) c.set(m(), CurrentMarkingRunSettings());
  WritePointFile(c.records);
  const Loose focus_steps = m().FocusSteps;
  Command6Click();
  const std::string expected =
      std::string("point file c:\\tesk3d\\abc.txt: ") + c.expected + " - nothing marked";
  EXPECT_EQ(toolkit->Caption(ControlId::Label7), expected);
  EXPECT_TRUE(toolkit->Visible(ControlId::Label7));
  EXPECT_EQ(MarkingRunProblem(), expected);
  EXPECT_EQ(Log(), "");  // no step, the laser never fired
  EXPECT_TRUE(station->marks().empty());
  EXPECT_EQ(m().OutputBits, 0);
  EXPECT_EQ(m().FocusSteps, focus_steps);
  EXPECT_EQ(m().CurHeight, 300);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TravelCheckTest,
    ::testing::Values(
        TravelCase{"HeightFarBelow",
                   {{3250, 300, 20}, {3250, 310, 21}, {3250, 320, 22}, {3250, -10000000, 23}},
                   nullptr,
                   "record 4 height -10000000 um lies 10000300 um from the start, beyond the "
                   "height travel of 50000 um"},
        TravelCase{"HeightJustAbove",
                   {{3250, 50300.5, 20}},
                   nullptr,
                   "record 1 height 50300.5 um lies 50000.5 um from the start, beyond the height "
                   "travel of 50000 um"},
        // The focus is the radius plus the focus adjustment.
        TravelCase{"FocusBelow",
                   {{3250, 300, 20}, {-46750.5, 300, 20}},
                   nullptr,
                   "record 2 focus -46745.5 um lies 50000.5 um from the start, beyond the focus "
                   "travel of 50000 um"},
        TravelCase{"FocusAboveAShorterTravel",
                   {{3250, 300, 20}, {15251, 300, 20}},
                   [](MachineState&, MarkingRunSettings& s) { s.focus_travel = 12000; },
                   "record 2 focus 15256 um lies 12001 um from the start, beyond the focus travel "
                   "of 12000 um"},
        // One micron a step: 33000 microns are 33000 steps of the 16-bit counter.
        TravelCase{"FocusCounterOnThePath",
                   {{0, 300, 20}, {33000, 300, 20}},
                   [](MachineState& m, MarkingRunSettings&) { m.CurFocus = 5; },
                   "record 2 takes the focus step counter to 33000, beyond its limit of 32767"},
        TravelCase{"FocusCounterInvertedCountsDown",
                   {{0, 300, 20}, {32769, 300, 20}},
                   [](MachineState& m, MarkingRunSettings&) {
                     m.CurFocus = 5;
                     m.FocusInvert = 1;
                   },
                   "record 2 takes the focus step counter to -32769, beyond its limit of -32768"},
        // Jogs left the counter at 32000 before the run: the positioning takes it over.
        TravelCase{"FocusCounterFromItsStartOnThePositioning",
                   {{1000, 300, 20}},
                   [](MachineState& m, MarkingRunSettings&) {
                     m.CurFocus = 5;
                     m.FocusSteps = 32000;
                   },
                   "record 1 takes the focus step counter to 33000, beyond its limit of 32767"},
        // Focus third to a height lead of 10 steps, 7 of its own: it steps at every lead step
        // and overshoots to 32770 before its correction takes it back to 32767.
        TravelCase{"FocusCounterOnTheOvershoot",
                   {{0, 300, 20}, {32760, 300, 20}, {32767, 310, 20}},
                   [](MachineState& m, MarkingRunSettings&) { m.CurFocus = 5; },
                   "record 3 takes the focus step counter to 32770, beyond its limit of 32767"}),
    [](const ::testing::TestParamInfo<TravelCase>& named) { return named.param.name; });

TEST_F(MarkingTest, PathsAtTheTravelAndTheCounterLimitRun) {
  m().CurHeight = 300;
  // Height 50000 microns either side of the start; the focus counter up to 32767 on the last
  // segment, where it is third to the height's lead and does not overshoot.
  WritePointFile({{0, 300, 0}, {0, 50300, 0}, {0, -49700, 0}, {32767, 300, 0}});
  RunMarking();
  EXPECT_TRUE(MarkingRunProblem().empty()) << MarkingRunProblem();
  EXPECT_EQ(toolkit->History(ControlId::Label7).back(), "<hidden>");
  EXPECT_TRUE(station->faults().empty());
}

TEST_F(MarkingTest, RecordMovedBeyondTheTravelUnderTheRunEndsItAsAStop) {
  // More records than the reader takes in one gulp, all within the travel when checked; once
  // the laser is on, a record beyond the first gulp is moved 900 mm up in place.
  std::vector<std::array<double, 3>> records = {{0, 0, 0}};
  for (int i = 1; i < 7000; ++i) records.push_back({0, 8, 0});
  const std::string path = WritePointFile(records);
  const long record_length = 11;  // " 0  8  0 " and CR LF
  bool moved = false;
  AddObserverHandle(AddYieldObserver([&](uint64_t) {
    if (moved) return;
    moved = true;
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    std::fseek(f, 6499 * record_length, SEEK_SET);  // record 6500
    std::fputs(" 0 9e5 0 ", f);
    std::fclose(f);
  }));
  RunMarking();
  EXPECT_EQ(MarkingRunProblem(),
            "Marking stopped, point file c:\\tesk3d\\abc.txt: record 6500 height 900000 um lies "
            "900000 um from the start, beyond the height travel of 50000 um - LASER OFF");
  EXPECT_FALSE(station->laser_firing());
  EXPECT_EQ(Pos(SimAxis::Height), 8);  // as after a stop: at the last record reached
}

}  // namespace
}  // namespace gm::test
