// What last.txt holds after an operation was cut short, read against the simulated station's own
// motors: Esc or a termination signal inside a height- or focus-led segment of a marking run, a
// signal in either homing of the Home button. And a close after a signal that cannot save says
// so without a message box.
#include <gtest/gtest.h>
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "files/paths.h"
#include "panel/command_script.h"
#include "panel/error_report.h"
#include "panel/script_runner.h"
#include "panel_fixture.h"
#include "ports/position_marker.h"
#include "ports/termination.h"
#include "toolkit/toolkit.h"

namespace gm::test {
namespace {

// `signal` raised at the `n`-th yield from now, before its events.
void RaiseAtYield(uint64_t n, int signal) {
  const uint64_t target = YieldCount() + n;
  AddYieldObserver([target, signal](uint64_t number) {
    if (number == target) std::raise(signal);
  });
}

struct Saved {
  double degree, height, focus;
};

class StopPositionTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    HandleTerminationSignals();
    WriteFile("last.txt", " 0 -500  1000 \r\n");  // where the station's motors start (0)
  }
  Saved ReadSaved() {
    std::istringstream in(ReadFile(ProgramFile("last.txt")));
    Saved s{};
    in >> s.degree >> s.height >> s.focus;
    EXPECT_TRUE(in) << ReadFile(ProgramFile("last.txt"));
    return s;
  }
  // The station's position in the panel's units: 1600 half-steps a turn, 2 a micron of height,
  // 0.5 of focus (the parameter file's); from the start position, or from a switch point
  // (closed at -200 and 200 half-steps) once a homing found it there.
  Saved Station(bool from_switches) const {
    const double h = station->position(SimAxis::Height), f = station->position(SimAxis::Focus);
    Saved s{station->position(SimAxis::Rotation) * 360.0 / 1600, -500 + h / 2, 1000 + f / 0.5};
    if (from_switches) s = {s.degree, -2500 + (h + 200) / 2, 1800 + (f - 200) / 0.5};
    return s;
  }
  void RunCommands(const std::string& text) {
    ParsedScript script = ParseScript(text);
    ASSERT_EQ(script.error, "");
    RunScript(panel(), script.steps);
  }
};

TEST_F(StopPositionTest, AStopInsideAHeightOrFocusLedSegmentSavesWhereTheAxesStand) {
  struct Case {
    const char* name;
    const char* path;  // segment 1 to 2 is the one cut
    bool by_signal;    // SIGTERM, else Esc
  };
  // Height-led: 200 height steps, the focus 1, the spindle 9; focus-led: 150 focus steps, the
  // height 20, the spindle 9. The stop comes at the 50th yield, inside that segment.
  const char* height_led = " 1000 -500  0 \r\n 1002 -400  2 \r\n 1000 -500  4 \r\n";
  const char* focus_led = " 1000 -500  0 \r\n 1300 -490  2 \r\n 1000 -500  4 \r\n";
  const Case cases[] = {
      {"height-led, Esc", height_led, false},
      {"height-led, SIGTERM", height_led, true},
      {"focus-led, Esc", focus_led, false},
      {"focus-led, SIGTERM", focus_led, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    WriteFile(DrivePath(kAbcPath), c.path);
    Start();
    BeginServing();
    if (c.by_signal) {
      RaiseAtYield(50, SIGTERM);
      RunCommands("click Command6\nclose\n");
    } else {
      RunCommands("click Command6\n@yield 50 key Esc\nclose\n");
    }
    ASSERT_EQ(end_status, c.by_signal ? 128 + SIGTERM : 0);
    const Saved saved = ReadSaved(), at = Station(false);
    EXPECT_DOUBLE_EQ(saved.degree, at.degree);
    EXPECT_DOUBLE_EQ(saved.height, at.height);
    EXPECT_DOUBLE_EQ(saved.focus, at.focus);
    EXPECT_FALSE(FileExists(PositionMarkerPath(ProgramFile("last.txt"))));
  }
}

TEST_F(StopPositionTest, ASignalInEitherHomingSavesWhereTheAxesStand) {
  struct Case {
    const char* name;
    uint64_t at_yield;
    bool from_switches;  // the first homing found both
  };
  // The first homing makes 252 passes (151 down to each switch after its 51 back), the second
  // starts with a fresh back-off.
  const Case cases[] = {
      {"first homing", 5, false},
      {"second homing", 252 + 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    Start();
    BeginServing();
    RaiseAtYield(c.at_yield, SIGTERM);
    RunCommands("click Command3\nclose\n");
    ASSERT_EQ(end_status, 128 + SIGTERM);
    const Saved saved = ReadSaved(), at = Station(c.from_switches);
    EXPECT_DOUBLE_EQ(saved.height, at.height);
    EXPECT_DOUBLE_EQ(saved.focus, at.focus);
    // The axes are off their switches: not the home values.
    EXPECT_NE(saved.height, -2500);
    EXPECT_NE(saved.focus, 1800);
  }
}

// A close after a signal that cannot save the position says so on the standard error stream,
// in no message box that would wait for a click, and the next start must home.
TEST_F(StopPositionTest, ACloseThatCannotSaveAfterASignalWaitsForNoClick) {
  Start();
  BeginServing();
  std::filesystem::remove(ProgramFile("last.txt"));
  std::filesystem::create_directory(ProgramFile("last.txt"));  // no file can replace it
  SetErrorDialogs(true);
  bool box_waited = false;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      box_waited = true;
      box->close();
    }
  });
  closer.start(20);
  ::testing::internal::CaptureStderr();
  std::raise(SIGTERM);
  PollTermination();
  EndIfTerminated();
  const std::string said = ::testing::internal::GetCapturedStderr();
  closer.stop();
  EXPECT_FALSE(box_waited);
  EXPECT_EQ(end_status, 1);
  EXPECT_NE(said.find("the position was not saved: the next start must home the machine"),
            std::string::npos)
      << said;
}

}  // namespace
}  // namespace gm::test
