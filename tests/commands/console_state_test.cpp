// The console without a window: the record of what runs as the commands keep it, the
// banner's states, the jog step in units and the log of the status line.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_fixture.h"
#include "console/console_state.h"
#include "panel/commands/button_clicks.h"

namespace gm::test {
namespace {

using Names = std::vector<std::string>;

TEST(ConsoleStateNamesTest, MainStateFirstThenWhatHoldsBesideIt) {
  ConsoleActivity idle, stopped, marking, nested;
  stopped.stopped = true;
  marking.running = {Activity::Marking};
  nested.running = {Activity::Marking, Activity::RotateAndMark};
  struct Case {
    const ConsoleActivity* activity;
    bool run, uncertain, laser, interlock;
    Names names;
  };
  const std::vector<Case> cases = {
      {&idle, false, false, false, false, {"IDLE"}},
      {&stopped, false, false, false, false, {"STOPPED"}},
      {&marking, true, false, true, false, {"MARKING", "LASER ON"}},
      // What moves now: the turn started at one of the run's yields.
      {&nested, true, false, false, false, {"ROTATE & MARK"}},
      {&idle, true, false, false, false, {"MARKING"}},  // a run the record did not see start
      {&stopped, false, true, false, true, {"STOPPED", "POSITION UNCERTAIN", "DRY RUN"}},
  };
  for (const Case& c : cases) {
    ConsoleInputs in{c.activity, c.run, c.uncertain, c.laser, c.interlock};
    EXPECT_EQ(ConsoleStateNames(in), c.names);
  }
  EXPECT_EQ(JoinedStateNames({"STOPPED", "DRY RUN"}), "STOPPED DRY RUN");
}

TEST(JogStepTest, OnePressInTheAxesUnits) {
  struct Case {
    double jog_steps, per_degree, height, focus;
    double steps;
    std::optional<double> degrees, height_um, focus_um;
  };
  const double per_degree = 1600.0 / 360.0;
  const std::vector<Case> cases = {
      {1, per_degree, 2, 0.5, 8, 1.8, 4, 16},
      {12.5, per_degree, 2, 0.5, 100, 22.5, 50, 200},
      {100, per_degree, 1, 4, 800, 180, 800, 200},
      {1, 0, -2, 0.5, 8, std::nullopt, std::nullopt, 16},  // a scale not above 0: no figure
  };
  for (const Case& c : cases) {
    JogStepUnits u = JogStepInUnits(c.jog_steps, c.per_degree, c.height, c.focus);
    EXPECT_DOUBLE_EQ(u.steps, c.steps);
    ASSERT_EQ(u.degrees.has_value(), c.degrees.has_value());
    if (c.degrees) {
      EXPECT_NEAR(*u.degrees, *c.degrees, 1e-9);
    }
    EXPECT_EQ(u.height_microns, c.height_um);
    EXPECT_EQ(u.focus_microns, c.focus_um);
  }
}

TEST(ConsoleMessagesTest, EveryCaptionShownOnceWithItsTimeErrorsMarked) {
  ConsoleMessages log;
  const auto t = std::chrono::system_clock::now();
  EXPECT_FALSE(log.Observe(true, "", t));  // empty: not logged
  EXPECT_TRUE(log.Observe(true, "Motor Parked", t));
  EXPECT_FALSE(log.Observe(true, "Motor Parked", t));  // still showing
  EXPECT_FALSE(log.Observe(false, "Motor Parked", t));
  EXPECT_TRUE(log.Observe(true, "Motor Parked", t));  // shown again after it was hidden
  EXPECT_TRUE(log.Observe(true, "point file c:\\tesk3d\\abc.txt is empty - nothing marked", t));
  EXPECT_FALSE(log.Observe(true, "", t));
  EXPECT_TRUE(log.Observe(true, "Homing Done", t));
  ASSERT_EQ(log.messages().size(), 4u);
  EXPECT_FALSE(log.messages()[0].error);
  EXPECT_TRUE(log.messages()[2].error);
  EXPECT_FALSE(log.messages()[3].error);
  EXPECT_EQ(log.messages()[0].time, ClockTime(t));
  EXPECT_EQ(log.messages()[0].time.size(), 8u);  // hh:mm:ss
  // The routines' own texts, blanks included, are not errors; a near miss is.
  EXPECT_FALSE(IsErrorCaption("Marking in Progress... LASER ON!!!  "));
  EXPECT_FALSE(IsErrorCaption("Marking Interuppted ... LASER OFF "));
  EXPECT_TRUE(IsErrorCaption("Marking in Progress... LASER ON!!!"));
  EXPECT_TRUE(IsErrorCaption("Motor Parked - last.txt: the focus value was set aside"));
}

// The record as the command routines keep it.
class ConsoleActivityTest : public CommandTest {};

TEST_F(ConsoleActivityTest, RotateAndMarkRunsThenStoppedUntilTheNextCommand) {
  const ConsoleActivity& a = CurrentConsoleActivity();
  std::vector<Activity> seen;
  AtYield(10, [&] {
    seen = a.running;
    Key(27);
  });
  Key('8');
  EXPECT_EQ(seen, std::vector<Activity>{Activity::RotateAndMark});
  EXPECT_TRUE(a.running.empty());
  EXPECT_TRUE(a.stopped);
  Key('5');  // a toggle is no operation: still stopped
  EXPECT_TRUE(a.stopped);
  Key('5');
  Key('6');  // a jog is
  EXPECT_FALSE(a.stopped);
  Key('8');  // a whole turn, not stopped
  EXPECT_FALSE(a.stopped);
  AtYield(10, [&] { Key(27); });
  Key('8');
  EXPECT_TRUE(a.stopped);
  Command1Click();  // Park is a command too, though it never runs long enough to be shown
  EXPECT_FALSE(a.stopped);
}

TEST_F(ConsoleActivityTest, EscWithNothingRunningStopsNothing) {
  Key(27);
  EXPECT_FALSE(CurrentConsoleActivity().stopped);
  EXPECT_EQ(CurrentConsoleActivity().changes, 0u);
}

}  // namespace
}  // namespace gm::test
