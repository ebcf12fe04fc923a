// The console's model without any window: the point file and its reload, the run's progress
// and its texts, the marked stretch from the station and from the laser bit, the pairing of the
// station's half-steps with the machine's coordinates and the station's own truth.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/progress_text.h"
#include "console/run_watch.h"
#include "core/laser_level.h"
#include "core/record_writer.h"
#include "files/paths.h"
#include "marking/marking_progress.h"
#include "marking/run_count.h"
#include "motion/delay.h"
#include "motion/stepper.h"
#include "support/watch_fixture.h"

namespace gm::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines)
    if (l == line) return true;
  return false;
}

class RunWatchTest : public WatchedStationTest {
 protected:
  // A model that has read the machine once, as the monitor's window does when it opens.
  static std::unique_ptr<RunWatch> Watch(std::shared_ptr<SimulatedStation> on, bool interlock) {
    auto watch = std::make_unique<RunWatch>(std::move(on), interlock);
    watch->Update(Clock::now());
    return watch;
  }

  // Moves the file's time on, as a later conversion would.
  void Touch(int seconds) {
    auto path = MapWindowsPath(kAbcPath);
    std::filesystem::last_write_time(
        path, std::filesystem::last_write_time(path) + std::chrono::seconds(seconds));
  }
};

TEST_F(RunWatchTest, ReadsThePointFileAndReloadsItWhenItChanges) {
  // No point file when the window opens (a first start, before "Get Data and MARK"): said so.
  EXPECT_EQ(Watch(station, false)->plan_status(), std::string(kAbcPath) + " not found");

  WritePlan({{3200, 10, 0}, {3210, -15.5, 90.25}, {3190, 12, 360}});
  auto watch = Watch(station, false);
  ASSERT_EQ(watch->planned().size(), 3u);
  EXPECT_DOUBLE_EQ(watch->planned()[1].focus, 3210);  // the radius
  EXPECT_DOUBLE_EQ(watch->planned()[1].height, -15.5);
  EXPECT_DOUBLE_EQ(watch->planned()[1].degree, 90.25);
  EXPECT_EQ(watch->plan_status(), "3 records");

  // Converted again: read again.
  WritePlan({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}});
  Touch(5);
  watch->Update(Clock::now());
  EXPECT_EQ(watch->planned().size(), 4u);
  EXPECT_DOUBLE_EQ(watch->planned()[3].degree, 12);

  // A bad record is named; a missing file is said so.
  {
    std::FILE* f = std::fopen(MapWindowsPath(kAbcPath).c_str(), "wb");
    std::fputs(" 1  2  3 \r\n 4 five 6 \r\n", f);
    std::fclose(f);
  }
  Touch(10);
  watch->Update(Clock::now());
  EXPECT_EQ(watch->planned().size(), 1u);
  EXPECT_EQ(watch->plan_status().rfind("record 2: ", 0), 0u) << watch->plan_status();
  std::filesystem::remove(MapWindowsPath(kAbcPath));
  watch->Update(Clock::now());
  EXPECT_TRUE(watch->planned().empty());
  EXPECT_EQ(watch->plan_status(), std::string(kAbcPath) + " not found");
}

// A long path costs the refreshes nothing of its length: read on a thread of its own, and drawn
// from lines that keep only what a plot can show.
TEST_F(RunWatchTest, ALongPathIsReadAsideAndThinnedToWhatAPlotShows) {
  // 40000 records of a smooth girdle (well past the size read at once): the height a slow wave.
  constexpr int kRecords = 40000;
  std::vector<std::array<double, 3>> plan;
  for (int i = 0; i < kRecords; ++i) {
    const double degree = 360.0 * i / (kRecords - 1);
    plan.push_back({3200 + 5 * std::sin(degree / 57.3), 100 * std::sin(degree / 28.65), degree});
  }
  WritePlan(plan);
  auto watch = Watch(station, false);
  watch->FinishPlanReading();
  EXPECT_FALSE(watch->plan_reading());
  ASSERT_EQ(watch->planned().size(), static_cast<size_t>(kRecords));
  EXPECT_EQ(watch->plan_status(), "40000 records");
  const GirdleLines& lines = watch->plan_lines();
  EXPECT_LT(lines.points(), kRecords / 3) << "half a pixel's worth of the path is one point";
  EXPECT_GT(lines.points(), 2000u);
  // The first and the last record are kept.
  ASSERT_FALSE(lines.lines.empty());
  EXPECT_DOUBLE_EQ(lines.lines.front().front().height, plan.front()[1]);
  EXPECT_DOUBLE_EQ(lines.lines.back().back().height, plan.back()[1]);
  watch->Update(Clock::now());
  EXPECT_GE(watch->height_span().hi, 100 * 0.999);
  EXPECT_LE(watch->height_span().lo, -100 * 0.999);

  // A path that jumps at every record keeps every record.
  std::vector<GirdlePoint> zigzag;
  for (int i = 0; i < 500; ++i) zigzag.push_back({i * 0.5, (i % 2) ? 50.0 : -50.0, 3200});
  EXPECT_EQ(PathOf(zigzag).lines.points(), zigzag.size());
}

// A window paints before its first update (a console that finds no panel never updates): the
// spans it maps into are there, around where the machine stands.
TEST_F(RunWatchTest, SpansBeforeTheFirstUpdate) {
  RunWatch watch(station, false);
  for (const ValueSpan* span : {&watch.height_span(), &watch.focus_span()}) {
    ASSERT_TRUE(span->set);
    EXPECT_GT(span->hi - span->lo, 0);
    EXPECT_TRUE(std::isfinite(span->Fraction(0)));
  }
}

// The passes that take `seconds` at the pass time.
uint64_t PassesOf(double seconds) {
  return static_cast<uint64_t>(std::llround(seconds / (kDefaultPassTimeNs * 1e-9)));
}

// A run on since `seconds` ago, at `record` of `total`; with `count`, the run's count from the
// first record on: the passes made at that record and those of the whole run.
MarkingProgress Running(long record, long total, double seconds,
                        std::optional<std::pair<double, double>> count = std::nullopt) {
  MarkingProgress progress;
  progress.running = true;
  progress.record = record;
  progress.total = total;
  progress.started = Clock::now() - std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(seconds));
  if (count) {
    std::vector<uint64_t> at(static_cast<size_t>(total), 0);
    if (record > 0 && record <= total) at[record - 1] = PassesOf(count->first);
    progress.passes_at_record = std::make_shared<const std::vector<uint64_t>>(std::move(at));
    progress.total_passes = PassesOf(count->second);
  }
  return progress;
}

TEST(RunWatchProgress, RecordElapsedAndTimeLeftFromTheCount) {
  struct Case {
    MarkingProgress progress;
    std::string record_text, elapsed, left;
  };
  const std::vector<Case> cases = {
      // A slow start (offset, positioning) says nothing of the path still to come: 8.4 s of a
      // 12 s run left at 4 %, where the elapsed time would have said 1:26.
      {Running(4, 100, 3.6, {{3.6, 12}}), "4 of 100 (4 %)", "0:04", "about 0:08"},
      {Running(150, 200, 3725, {{3725, 4967}}), "150 of 200 (75 %)", "1:02:05", "about 20:42"},
      // At the last record the return and the final rotation are still to come.
      {Running(200, 200, 61, {{61, 64}}), "200 of 200 (100 %)", "1:01", "about 0:03"},
      {Running(0, 100, 5, {{0, 12}}), "0 of 100 (0 %)", "0:05", ""},
      {Running(25, 100, 10), "25 of 100 (25 %)", "0:10", ""},  // no count
      {Running(3, 0, 1, {{1, 2}}), "3", "0:01", ""},           // beyond the count
  };
  const Clock::time_point now = Clock::now();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record_text);
    ProgressText t = DescribeProgress(c.progress, now);
    EXPECT_EQ(t.record, c.record_text);
    EXPECT_EQ(t.elapsed, c.elapsed);
    EXPECT_EQ(t.left, c.left);
  }
  EXPECT_EQ(FormatDuration(-3), "0:00");
}

TEST_F(RunWatchTest, ShowsTheRunWhileItGoesAndWhenItEnded) {
  auto watch = Watch(station, false);
  EXPECT_TRUE(Contains(watch->RunLines(), "Marking run: none yet"));
  MarkingProgress& progress = CurrentMarkingProgress();
  progress = Running(25, 100, 10, {{10, 40}});
  watch->Update(Clock::now());
  EXPECT_TRUE(Contains(watch->RunLines(), "Record: 25 of 100 (25 %)"));
  EXPECT_TRUE(Contains(watch->RunLines(), "Left: about 0:30"));
  progress.record = 100;
  progress.running = false;
  watch->Update(Clock::now());
  EXPECT_TRUE(Contains(watch->RunLines(), "Last run: 100 of 100 in 0:10"));
}

// A panel ended mid-run and another one started: its record, with no run in it, is no "last
// run" of 0 records that took the time since the clock's start.
TEST_F(RunWatchTest, ARunOfAPanelThatEndedIsNotTheNextPanelsLastRun) {
  auto watch = Watch(station, false);
  MarkingProgress& progress = CurrentMarkingProgress();
  progress = Running(25, 100, 10, {{10, 40}});
  watch->Update(Clock::now());
  watch->ForgetRun();
  progress = MarkingProgress{};  // the new panel's record
  watch->Update(Clock::now());
  EXPECT_TRUE(Contains(watch->RunLines(), "Marking run: none yet"));
  for (const std::string& line : watch->RunLines())
    EXPECT_EQ(line.rfind("Last run", 0), std::string::npos) << line;
}

// The station's marks drawn in the machine's units: the pairing is taken while the machine is
// at rest; during a run the rotation offset the degree does not show is taken off.
TEST_F(RunWatchTest, StationMarksInTheMachinesUnits) {
  struct Case {
    int rot_invert;
    int offset_steps;
    bool running;
  };
  for (const Case& c :
       {Case{0, 0, false}, Case{1, 0, false}, Case{0, 8, true}, Case{1, -5, true}}) {
    SCOPED_TRACE("invert " + std::to_string(c.rot_invert) + " offset " +
                 std::to_string(c.offset_steps));
    m().RotInvert = c.rot_invert;
    m().RotOffsetSteps = c.offset_steps;
    m().CurDegree = 10;
    m().CurHeight = 40;
    m().CurFocus = 300;
    auto watch = Watch(station, false);  // pairs the station with degree 10 here
    CurrentMarkingProgress() = Running(0, 10, 0);
    CurrentMarkingProgress().running = c.running;
    watch->Update(Clock::now());
    // The offset move, as the run makes it, with the laser off.
    for (int i = 0; i < std::abs(c.offset_steps); ++i) StepAxis(1, c.offset_steps > 0 ? 0 : 1);
    m().OutputBits = WithLaserLevel(0, true);
    LatchPhases();
    for (int i = 0; i < 40; ++i) StepAxis(1, 0);  // 9 degrees on
    for (int i = 0; i < 12; ++i) StepAxis(2, 0);  // 12 microns up
    m().OutputBits = WithLaserLevel(0, false);
    LatchPhases();
    watch->Update(Clock::now());
    const GirdleLines& marked = watch->marked();
    ASSERT_EQ(marked.lines.size(), 1u);
    const GirdlePoint& first = marked.lines[0].front();
    const GirdlePoint& last = marked.lines[0].back();
    EXPECT_NEAR(first.degree, 10.225, 1e-9);
    EXPECT_NEAR(last.degree, 19, 1e-9);
    EXPECT_NEAR(last.height, 52, 1e-9);
    EXPECT_NEAR(last.focus, 300, 1e-9);
    GirdlePoint at;
    ASSERT_TRUE(watch->StationPosition(&at));
    EXPECT_NEAR(at.degree, 19, 1e-9);
    CurrentMarkingProgress() = MarkingProgress{};
    // Leave the station where this case began for the next one.
    for (int i = 0; i < 12; ++i) StepAxis(2, 1);
    for (int i = 0; i < 40; ++i) StepAxis(1, 1);
    for (int i = 0; i < std::abs(c.offset_steps); ++i) StepAxis(1, c.offset_steps > 0 ? 1 : 0);
  }
  EXPECT_TRUE(station->faults().empty());
}

// The machine never stood still before the run (the position was typed in while the motors
// moved), so only the run's first record, reached with the laser off, pairs the two.
TEST_F(RunWatchTest, PairsAtTheRunsFirstRecord) {
  m().RotOffsetSteps = 8;
  auto watch = Watch(station, false);  // paired here, with degree 10 at the motors' 0
  for (int i = 0; i < 80; ++i) StepAxis(1, 0);
  m().CurDegree = 100;  // wrong for these motors: 80 half-steps are 18 degrees
  watch->Update(Clock::now());
  CurrentMarkingProgress() = Running(0, 10, 0);
  watch->CatchRunStart();
  for (int i = 0; i < 8; ++i) StepAxis(1, 0);  // the offset move
  CurrentMarkingProgress().record = 1;
  watch->CatchRunStart();
  watch->Update(Clock::now());
  GirdlePoint at;
  ASSERT_TRUE(watch->StationPosition(&at));
  EXPECT_NEAR(at.degree, 100, 1e-9);
  for (int i = 0; i < 40; ++i) StepAxis(1, 0);
  watch->Update(Clock::now());
  ASSERT_TRUE(watch->StationPosition(&at));
  EXPECT_NEAR(at.degree, 109, 1e-9);
}

TEST_F(RunWatchTest, OnARealMachineTheLaserBitMarksTheStretchInBothPolarities) {
  for (int inverted : {0, 1}) {
    SCOPED_TRACE("LaserInverted " + std::to_string(inverted));
    m().LaserInverted = inverted;
    m().OutputBits = WithLaserLevel(0, false);
    auto watch = Watch(nullptr, false);
    EXPECT_TRUE(watch->StationLines().empty());
    auto at = [&](double degree, double height, bool laser) {
      m().CurDegree = degree;
      m().CurHeight = height;
      m().OutputBits = WithLaserLevel(128, laser);
      watch->Update(Clock::now());
    };
    at(20, 1, false);
    at(30, 2, true);
    at(40, 3, true);
    at(40, 3, true);  // standing still adds nothing
    at(50, 4, false);
    at(350, 5, true);
    at(10, 6, true);  // across 0/360
    const auto& lines = watch->marked().lines;
    ASSERT_EQ(lines.size(), 3u);
    ASSERT_EQ(lines[0].size(), 2u);
    EXPECT_EQ(lines[0][0].degree, 30);
    EXPECT_EQ(lines[0][1].degree, 40);
    ASSERT_EQ(lines[1].size(), 2u);
    EXPECT_EQ(lines[1][0].degree, 350);
    EXPECT_EQ(lines[1][1].degree, 370);  // carried past the right edge
    ASSERT_EQ(lines[2].size(), 2u);
    EXPECT_EQ(lines[2][0].degree, -10);  // and begun before the left one
    EXPECT_EQ(lines[2][1].degree, 10);
  }
}

TEST_F(RunWatchTest, ShowsTheStationsTruthAndTheInterlock) {
  auto watch = Watch(station, true);
  EXPECT_TRUE(Contains(watch->RunLines(), "Interlock: ON: laser held off"));
  station->InjectLostSteps(SimAxis::Focus, 1);
  StepAxis(3, 0);
  StepAxis(3, 0);
  StepAxis(1, 0);
  watch->Update(Clock::now());
  std::vector<std::string> lines = watch->StationLines();
  EXPECT_TRUE(Contains(lines, "Lost steps: 1")) << ::testing::PrintToString(lines);
  EXPECT_TRUE(Contains(lines, "Focus motor: 1 half-steps"));
  EXPECT_TRUE(Contains(lines, "Rotation motor: 1 half-steps"));
  EXPECT_TRUE(Contains(lines, "Laser: off"));
  EXPECT_TRUE(Contains(lines, "Vacuum: on"));
}

}  // namespace
}  // namespace gm::test
