// STOP from the console between yields: given inside a chosen Delay, it ends the positioning, a
// homing's back-off, a jog and rotate-and-mark at their next step, holds the laser off at the port
// at once while it fires, and never lets the laser come on after it; asked while nothing runs it
// does nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "commands/command_fixture.h"
#include "console/console_state.h"
#include "core/machine_state.h"
#include "motion/console_stop.h"
#include "motion/delay.h"
#include "panel/commands/button_clicks.h"
#include "ports/ports.h"
#include "status/status_block.h"
#include "support/para_file.h"

namespace gm {
namespace {

void AskStop() {
  PublishedBlock().stop_requests.fetch_add(1);
}

class ConsoleStopTest : public test::CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    InstallConsoleStop([] { ForwardKeyToCommands(27); });
  }
  // STOP inside the `n`-th Delay from now; at the Delay after it, whether the laser fired.
  void StopAtDelay(uint64_t n) {
    SetDelayAlarm(DelayCalls() + n, [this] {
      AskStop();
      SetDelayAlarm(DelayCalls() + 1, [this] { firing_after_stop = station->laser_firing(); });
    });
  }
  // Four records around the start, a path the run marks at once.
  void WritePath() {
    StandAtTheStart();
    WriteFile(DrivePath("c:\\tesk3d\\abc.txt"),
              " 1000 -480  10 \r\n 1000 -480  19 \r\n 1000 -480  28 \r\n 1000 -480  37 \r\n");
  }
  bool Shown(const std::string& text) const {
    const auto& history = toolkit->CaptionHistory(ControlId::Label7);
    return std::find(history.begin(), history.end(), text) != history.end();
  }
  // The output bytes the latches took, as the trace shows them reaching the machine: a data
  // byte after a rising control bit 2 is taken on the next falling bit 1.
  std::vector<int> LatchedOutputBytes() {
    std::vector<int> bytes;
    int control = 0, data = 0;
    for (const std::string& line : TraceLines()) {
      std::istringstream in(line);
      std::string call;
      int port = 0, value = 0;
      if (!(in >> call >> port >> value) || call != "out") continue;
      if (port == 888) data = value;
      if (port != 890) continue;
      if ((control & 2) && !(value & 2)) bytes.push_back(data);
      control = value;
    }
    return bytes;
  }
  static bool LaserOn(int byte) { return (byte & 64) != 0; }  // LaserInverted 0

  bool firing_after_stop = true;
};

TEST_F(ConsoleStopTest, StopWhileTheRunPositionsEndsItStoppedWithTheLaserNeverOn) {
  WritePath();
  StartCapture();
  StopAtDelay(3);  // the first step's trailing Delay: the spindle has made one step
  Command6Click();
  EXPECT_TRUE(Shown("Marking Interrupted - Stopped"));
  EXPECT_FALSE(Shown("Marking in Progress... LASER ON!!!  "));
  const std::vector<int> bytes = LatchedOutputBytes();
  EXPECT_TRUE(std::none_of(bytes.begin(), bytes.end(), LaserOn));
  EXPECT_TRUE(station->marks().empty());
  // The axes stay where the stop found them, and the position says so.
  EXPECT_EQ(Position(SimAxis::Rotation), 1);
  EXPECT_NEAR(m().CurDegree.ToDouble(), 360.0 / 1600, 1e-3);
  EXPECT_EQ(m().CurHeight.ToDouble(), -500);
  EXPECT_EQ(m().StopRequested.value(), -1);
}

TEST_F(ConsoleStopTest, StopInTheDwellHoldsTheLaserOffAtOnceAndMarksNothing) {
  WritePath();
  m().CurDegree = 10;
  m().CurHeight = -480;
  m().LaserDwell = Loose::Real(0.004);  // Delay(2): the run's only Delay of that count
  StartCapture();
  // The run with the laser going on: its Delays up to the dwell.
  Command6Click();
  std::vector<std::string> lines = TraceLines();
  const auto dwell = std::find(lines.begin(), lines.end(), "delay 2");
  ASSERT_NE(dwell, lines.end());
  const auto dwell_number = static_cast<uint64_t>(std::count_if(
      lines.begin(), dwell + 1, [](const std::string& l) { return l.rfind("delay ", 0) == 0; }));

  StartAgain();
  WritePath();
  m().CurDegree = 10;
  m().CurHeight = -480;
  m().LaserDwell = Loose::Real(0.004);
  StartCapture();
  StopAtDelay(dwell_number);
  Command6Click();
  EXPECT_FALSE(firing_after_stop);
  EXPECT_TRUE(Shown("Marking Interrupted - Stopped"));
  EXPECT_TRUE(station->marks().empty());
  lines = TraceLines();
  const auto stop = std::find(lines.begin(), lines.end(), "stop");
  ASSERT_NE(stop, lines.end());
  // Right after the stop line: the re-latch, its output byte with the laser off.
  int control = 0, data = 0, first_latched = -1;
  for (auto it = stop; it != lines.end() && first_latched < 0; ++it) {
    std::istringstream in(*it);
    std::string call;
    int port = 0, value = 0;
    if (!(in >> call >> port >> value) || call != "out") continue;
    if (port == 888) data = value;
    if (port != 890) continue;
    if ((control & 2) && !(value & 2)) first_latched = data;
    control = value;
  }
  EXPECT_GE(first_latched, 0);
  EXPECT_FALSE(LaserOn(first_latched));
  EXPECT_FALSE(LaserHeldUntilOff());  // the routines' own laser off ended the hold
}

TEST_F(ConsoleStopTest, StopEndsHomingJogAndTurnAtTheNextStep) {
  WriteFile("para.txt", test::ParaText());
  const struct {
    const char* name;
    void (*start)();
    int32_t SimAxis_steps_at_most;
  } cases[] = {
      {"homing's back-off", [] { Command3Click(); }, 2},
      {"jog", [] { ForwardKeyToCommands('9'); }, 2},
      {"rotate and mark", [] { ForwardKeyToCommands('8'); }, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartAgain();
    m().JogSpeedIndex = 5;
    m().JogSteps = 10;  // a jog of 80 half-steps
    const int32_t rotation = Position(SimAxis::Rotation), height = Position(SimAxis::Height);
    StopAtDelay(2);
    c.start();
    const int32_t moved = std::abs(Position(SimAxis::Rotation) - rotation) +
                          std::abs(Position(SimAxis::Height) - height);
    EXPECT_LE(moved, c.SimAxis_steps_at_most);
    EXPECT_FALSE(station->laser_firing());
    EXPECT_EQ(CurrentConsoleActivity().stopped, true);
  }
}

TEST_F(ConsoleStopTest, StopWhileNothingRunsStopsNothingLater) {
  WritePath();
  AskStop();
  // The idle panel's link takes it; here the next operation's start does.
  Command6Click();
  EXPECT_FALSE(Shown("Marking Interrupted - Stopped"));
  EXPECT_TRUE(Shown("Marking OVER"));
  EXPECT_FALSE(StepStopAsked());
}

TEST_F(ConsoleStopTest, StopAtAYieldIsTheEscOfThatYield) {
  WritePath();
  StartCapture();
  AtYield(3, [] { ForwardKeyToCommands(27); });
  Command6Click();
  const std::vector<std::string> by_esc = TraceLines();
  StartAgain();
  InstallConsoleStop([] { ForwardKeyToCommands(27); });
  WritePath();
  StartCapture();
  AtYield(3, [] { AskStop(); });
  Command6Click();
  EXPECT_EQ(TraceLines(), by_esc);
  EXPECT_TRUE(Shown("Marking Interrupted - Stopped"));
}

}  // namespace
}  // namespace gm
