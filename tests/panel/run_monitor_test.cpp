// The run monitor: the point file and its reload, the refresh rate and that a refresh never
// touches the ports, the run's progress, the marked stretch from the station and from the laser
// bit, the station's own truth and what the window draws.
#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/laser_level.h"
#include "core/record_writer.h"
#include "marking/marking_progress.h"
#include "motion/stepper.h"
#include "panel/run_monitor.h"
#include "platform/paths.h"
#include "platform/toolkit.h"
#include "platform/trace.h"
#include "support/station_fixture.h"

namespace gm::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines)
    if (l == line) return true;
  return false;
}

class RunMonitorTest : public StationTest {
 protected:
  static void SetUpTestSuite() {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!QApplication::instance()) {
      static int argc = 1;
      static char name[] = "test_panel";
      static char* argv[] = {name, nullptr};
      new QApplication(argc, argv);
    }
  }

  void SetUp() override {
    StationTest::SetUp();
    CurrentMarkingProgress() = MarkingProgress{};
    FillTables();
    UseRegisterBlock(888);
    MachineState& s = m();
    s.StepsPerDegree = Loose(1600) / Loose(360);
    s.HeightStepsPerMicron = 1;
    s.FocusStepsPerMicron = Loose(1);
    s.RotDelay = s.HeightDelay = s.FocusDelay = 0;
    s.LaserInverted = 0;
    s.CurDegree = 10;
    s.CurHeight = 0;
    s.CurFocus = 0;
    s.OutputBits = WithLaserLevel(0, false);
    LatchPhases();  // the motors start here
  }

  void TearDown() override {
    CurrentMarkingProgress() = MarkingProgress{};
    StationTest::TearDown();
  }

  void WritePlan(const std::vector<std::array<double, 3>>& records) {
    RecordWriter writer(DrivePath(kAbcPath));
    for (const auto& r : records) writer.WriteRecordOfNumbers(r[0], r[1], r[2]);
    writer.Close();
  }

  // Moves the file's time on, as a later conversion would.
  void Touch(int seconds) {
    auto path = MapWindowsPath(kAbcPath);
    std::filesystem::last_write_time(
        path, std::filesystem::last_write_time(path) + std::chrono::seconds(seconds));
  }

  static int CountColour(const QImage& image, QColor colour, int tolerance = 30) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        QColor c = image.pixelColor(x, y);
        if (std::abs(c.red() - colour.red()) <= tolerance &&
            std::abs(c.green() - colour.green()) <= tolerance &&
            std::abs(c.blue() - colour.blue()) <= tolerance)
          ++n;
      }
    return n;
  }
};

TEST_F(RunMonitorTest, ReadsThePointFileAndReloadsItWhenItChanges) {
  WritePlan({{3200, 10, 0}, {3210, -15.5, 90.25}, {3190, 12, 360}});
  RunMonitor monitor(station, false);
  ASSERT_EQ(monitor.planned().size(), 3u);
  EXPECT_DOUBLE_EQ(monitor.planned()[1].focus, 3210);  // the radius
  EXPECT_DOUBLE_EQ(monitor.planned()[1].height, -15.5);
  EXPECT_DOUBLE_EQ(monitor.planned()[1].degree, 90.25);
  EXPECT_EQ(monitor.plan_status(), "3 records");

  // Converted again: read again.
  WritePlan({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}});
  Touch(5);
  monitor.RefreshNow();
  EXPECT_EQ(monitor.planned().size(), 4u);
  EXPECT_DOUBLE_EQ(monitor.planned()[3].degree, 12);

  // A bad record is named; a missing file is said so.
  {
    std::FILE* f = std::fopen(MapWindowsPath(kAbcPath).c_str(), "wb");
    std::fputs(" 1  2  3 \r\n 4 five 6 \r\n", f);
    std::fclose(f);
  }
  Touch(10);
  monitor.RefreshNow();
  EXPECT_EQ(monitor.planned().size(), 1u);
  EXPECT_EQ(monitor.plan_status().rfind("record 2: ", 0), 0u) << monitor.plan_status();
  std::filesystem::remove(MapWindowsPath(kAbcPath));
  monitor.RefreshNow();
  EXPECT_TRUE(monitor.planned().empty());
  EXPECT_EQ(monitor.plan_status(), std::string(kAbcPath) + " not found");
}

TEST_F(RunMonitorTest, RefreshesAtMostEvery33MillisecondsAndNeverTouchesThePorts) {
  WritePlan({{3200, 10, 0}, {3190, 12, 360}});
  RunMonitor monitor(station, true);
  monitor.show();
  const int motor = station->motor_byte(), output = station->output_byte();
  const uint64_t motor_latches = station->motor_latches(),
                 output_latches = station->output_latches();
  const int data = station->data_register(), control = station->control_register();
  StartCapture();  // every port call from here on is traced

  std::this_thread::sleep_for(40ms);
  const int before = monitor.refreshes();
  auto start = Clock::now();
  for (int i = 0; i < 500; ++i) {
    YieldToEvents();
    RepaintNow();
  }
  auto elapsed = Clock::now() - start;
  int refreshes = monitor.refreshes() - before;
  EXPECT_GE(refreshes, 1);
  EXPECT_LE(refreshes, 1 + elapsed / RunMonitor::kRefreshInterval);

  std::this_thread::sleep_for(40ms);
  RepaintNow();
  EXPECT_EQ(monitor.refreshes() - before, refreshes + 1);

  EXPECT_EQ(station->motor_byte(), motor);
  EXPECT_EQ(station->output_byte(), output);
  EXPECT_EQ(station->motor_latches(), motor_latches);
  EXPECT_EQ(station->output_latches(), output_latches);
  EXPECT_EQ(station->data_register(), data);
  EXPECT_EQ(station->control_register(), control);
  for (const std::string& line : TraceLines()) EXPECT_EQ(line, "yield");
}

TEST(RunMonitorProgress, RecordElapsedAndTimeLeft) {
  struct Case {
    long record, total;
    double seconds;
    std::string record_text, elapsed, left;
  };
  const std::vector<Case> cases = {
      {25, 100, 10, "25 of 100 (25 %)", "0:10", "about 0:30"},
      {0, 100, 5, "0 of 100 (0 %)", "0:05", ""},
      {150, 200, 3725, "150 of 200 (75 %)", "1:02:05", "about 20:42"},
      {200, 200, 61, "200 of 200 (100 %)", "1:01", "about 0:00"},
      {3, 0, 1, "3", "0:01", ""},
  };
  const Clock::time_point now = Clock::now();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record_text);
    MarkingProgress progress{true, c.record, c.total,
                             now - std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(c.seconds))};
    ProgressText t = DescribeProgress(progress, now);
    EXPECT_EQ(t.record, c.record_text);
    EXPECT_EQ(t.elapsed, c.elapsed);
    EXPECT_EQ(t.left, c.left);
  }
  EXPECT_EQ(FormatDuration(-3), "0:00");
}

TEST_F(RunMonitorTest, ShowsTheRunWhileItGoesAndWhenItEnded) {
  RunMonitor monitor(station, false);
  EXPECT_TRUE(Contains(monitor.RunLines(), "Marking run: none yet"));
  MarkingProgress& progress = CurrentMarkingProgress();
  progress = {true, 25, 100, Clock::now() - 10s};
  monitor.RefreshNow();
  EXPECT_TRUE(Contains(monitor.RunLines(), "Record: 25 of 100 (25 %)"));
  EXPECT_TRUE(Contains(monitor.RunLines(), "Left: about 0:30"));
  progress.record = 100;
  progress.running = false;
  monitor.RefreshNow();
  EXPECT_TRUE(Contains(monitor.RunLines(), "Last run: 100 of 100 in 0:10"));
}

// The station's marks drawn in the machine's units: the pairing is taken while the machine is
// at rest; during a run the rotation offset the degree does not show is taken off.
TEST_F(RunMonitorTest, StationMarksInTheMachinesUnits) {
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
    RunMonitor monitor(station, false);  // pairs the station with degree 10 here
    CurrentMarkingProgress() = {c.running, 0, 10, Clock::now()};
    monitor.RefreshNow();
    // The offset move, as the run makes it, with the laser off.
    for (int i = 0; i < std::abs(c.offset_steps); ++i) StepAxis(1, c.offset_steps > 0 ? 0 : 1);
    m().OutputBits = WithLaserLevel(0, true);
    LatchPhases();
    for (int i = 0; i < 40; ++i) StepAxis(1, 0);  // 9 degrees on
    for (int i = 0; i < 12; ++i) StepAxis(2, 0);  // 12 microns up
    m().OutputBits = WithLaserLevel(0, false);
    LatchPhases();
    monitor.RefreshNow();
    const GirdleLines& marked = monitor.marked();
    ASSERT_EQ(marked.lines.size(), 1u);
    const GirdlePoint& first = marked.lines[0].front();
    const GirdlePoint& last = marked.lines[0].back();
    EXPECT_NEAR(first.degree, 10.225, 1e-9);
    EXPECT_NEAR(last.degree, 19, 1e-9);
    EXPECT_NEAR(last.height, 52, 1e-9);
    EXPECT_NEAR(last.focus, 300, 1e-9);
    GirdlePoint at;
    ASSERT_TRUE(monitor.StationPosition(&at));
    EXPECT_NEAR(at.degree, 19, 1e-9);
    CurrentMarkingProgress() = MarkingProgress{};
    // Leave the station where this case began for the next one.
    for (int i = 0; i < 12; ++i) StepAxis(2, 1);
    for (int i = 0; i < 40; ++i) StepAxis(1, 1);
    for (int i = 0; i < std::abs(c.offset_steps); ++i) StepAxis(1, c.offset_steps > 0 ? 1 : 0);
  }
  EXPECT_TRUE(station->faults().empty());
}

TEST_F(RunMonitorTest, OnARealMachineTheLaserBitMarksTheStretchInBothPolarities) {
  for (int inverted : {0, 1}) {
    SCOPED_TRACE("LaserInverted " + std::to_string(inverted));
    m().LaserInverted = inverted;
    m().OutputBits = WithLaserLevel(0, false);
    RunMonitor monitor(nullptr, false);
    EXPECT_TRUE(monitor.StationLines().empty());
    auto at = [&](double degree, double height, bool laser) {
      m().CurDegree = degree;
      m().CurHeight = height;
      m().OutputBits = WithLaserLevel(128, laser);
      monitor.RefreshNow();
    };
    at(20, 1, false);
    at(30, 2, true);
    at(40, 3, true);
    at(40, 3, true);  // standing still adds nothing
    at(50, 4, false);
    at(350, 5, true);
    at(10, 6, true);  // across 0/360
    const auto& lines = monitor.marked().lines;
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

TEST_F(RunMonitorTest, ShowsTheStationsTruthAndTheInterlock) {
  RunMonitor monitor(station, true);
  EXPECT_TRUE(monitor.windowTitle().contains(QStringLiteral("DRY RUN")));
  EXPECT_TRUE(Contains(monitor.RunLines(), "Interlock: ON: laser held off"));
  station->InjectLostSteps(SimAxis::Focus, 1);
  StepAxis(3, 0);
  StepAxis(3, 0);
  StepAxis(1, 0);
  monitor.RefreshNow();
  std::vector<std::string> lines = monitor.StationLines();
  EXPECT_TRUE(Contains(lines, "Lost steps: 1")) << ::testing::PrintToString(lines);
  EXPECT_TRUE(Contains(lines, "Focus motor: 1 half-steps"));
  EXPECT_TRUE(Contains(lines, "Rotation motor: 1 half-steps"));
  EXPECT_TRUE(Contains(lines, "Laser: off"));
  EXPECT_TRUE(Contains(lines, "Vacuum: on"));
}

TEST_F(RunMonitorTest, DrawsTheBannerThePathAndTheMarkedStretch) {
  std::vector<std::array<double, 3>> plan;
  for (int d = 0; d <= 360; d += 10) plan.push_back({3200.0 + d % 40, 10.0 * (d % 90), 1.0 * d});
  WritePlan(plan);
  m().CurHeight = 0;
  m().CurFocus = 3200;
  RunMonitor monitor(nullptr, true);
  monitor.resize(1000, 640);
  QImage image = monitor.grab().toImage();
  EXPECT_EQ(image.pixelColor(40, 25), QColor(255, 255, 0));           // the dry-run banner
  EXPECT_GT(CountColour(image, QColor(0, 0, 128)), 300);              // the planned path
  const int orange_before = CountColour(image, QColor(255, 140, 0));  // the legend only
  m().OutputBits = WithLaserLevel(0, true);
  for (double d : {0.0, 30.0, 60.0}) {
    m().CurDegree = d;
    m().CurHeight = 10 * d;
    monitor.RefreshNow();
  }
  image = monitor.grab().toImage();
  // Where the laser was held off, in both plots.
  EXPECT_GT(CountColour(image, QColor(255, 140, 0)), orange_before + 300);
}

}  // namespace
}  // namespace gm::test
