// The run monitor's window: the refresh rate and that a refresh never touches the ports, and
// what the window draws. What it shows is RunWatch's (tests/marking/run_watch_test.cpp).
#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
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

// Sets up known machine numbers, so that a RunMonitor can be checked against them. A test writes
// its plan file first and builds the window after it.
class RunMonitorTest : public StationTest {
 protected:
  // Qt allows one application object in a process and needs it before any widget, so it is made
  // only if there is none yet, and it is never deleted. A platform already named in the
  // environment is kept; otherwise the windows are drawn offscreen and need no display.
  static void SetUpTestSuite() {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!QApplication::instance()) {
      // QApplication keeps referring to argc and argv for as long as it lives, so they must
      // outlast this function.
      static int argc = 1;
      static char name[] = "test_panel";
      static char* argv[] = {name, nullptr};
      new QApplication(argc, argv);
    }
  }

  void SetUp() override {
    StationTest::SetUp();
    // The progress record outlives a test: it is cleared here and again in TearDown, so that no
    // test draws another's run.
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

  // Each record holds focus, height and degree, in that order.
  void WritePlan(const std::vector<std::array<double, 3>>& records) {
    RecordWriter writer(DrivePath(kAbcPath));
    for (const auto& r : records) writer.WriteRecordOfNumbers(r[0], r[1], r[2]);
    writer.Close();
  }

  // Counts the pixels whose red, green and blue each lie within the tolerance, ends included: at
  // 30, the orange (255, 140, 0) takes greens from 110 to 170.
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

TEST_F(RunMonitorTest, RefreshesAtMostEvery33MillisecondsAndNeverTouchesThePorts) {
  WritePlan({{3200, 10, 0}, {3190, 12, 360}});
  RunMonitor monitor(station, true);
  monitor.show();
  const int motor = station->motor_byte(), output = station->output_byte();
  const uint64_t motor_latches = station->motor_latches(),
                 output_latches = station->output_latches();
  const int data = station->data_register(), control = station->control_register();
  StartCapture();  // every port call from here on is traced

  // Longer than the refresh interval, so a refresh is already due when the loop starts and at
  // least one is counted however fast the 500 rounds go.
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
  // The division gives a whole number: 100 ms at 33 ms an interval is 3, and the refresh already
  // due makes the limit 4.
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
  // The loop's own yields are traced too, so they are the one line allowed here.
  for (const std::string& line : TraceLines()) EXPECT_EQ(line, "yield");
}

TEST_F(RunMonitorTest, DrawsTheBannerThePathAndTheMarkedStretch) {
  std::vector<std::array<double, 3>> plan;
  // 37 points, 10 degrees apart. The height climbs by 100 a point and falls back to 0 at every 90
  // degrees: 80 gives 800, 90 gives 0.
  for (int d = 0; d <= 360; d += 10) plan.push_back({3200.0 + d % 40, 10.0 * (d % 90), 1.0 * d});
  WritePlan(plan);
  m().CurHeight = 0;
  m().CurFocus = 3200;
  RunMonitor monitor(nullptr, true);
  EXPECT_TRUE(monitor.windowTitle().contains(QStringLiteral("DRY RUN")));
  monitor.resize(1000, 640);
  QImage image = monitor.grab().toImage();
  EXPECT_EQ(image.pixelColor(40, 25), QColor(255, 255, 0));           // the dry-run banner
  EXPECT_GT(CountColour(image, QColor(0, 0, 128)), 300);              // the planned path
  const int orange_before = CountColour(image, QColor(255, 140, 0));  // the legend only
  m().OutputBits = WithLaserLevel(0, true);
  // These positions follow the plan's first climb, up to height 600 at 60 degrees. Refreshing
  // directly spares the test a wait between them.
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
