// The console without a window: the record of what runs as the commands keep it, the
// banner's states, the jog step in units and the log of the status line.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_fixture.h"
#include "console/console_state.h"
#include "console/status_publication.h"
#include "motion/focus_adjust.h"
#include "panel/commands/button_clicks.h"
#include "panel/commands/frame_resume.h"
#include "status/status_block.h"
#include "support/para_file.h"

namespace gm::test {
namespace {

using Names = std::vector<std::string>;

TEST(ConsoleStateNamesTest, MainStateFirstThenWhatHoldsBesideIt) {
  ConsoleActivity idle, stopped, marking, nested, jogging;
  stopped.stopped = true;
  marking.running = {Activity::Marking};
  jogging.running = {Activity::Jogging};
  nested.running = {Activity::Marking, Activity::RotateAndMark};
  struct Case {
    const ConsoleActivity* activity;
    bool run, uncertain, laser, interlock;
    Names names;
    bool stop_requested = false;
  };
  const std::vector<Case> cases = {
      {&idle, false, false, false, false, {"IDLE"}},
      {&stopped, false, false, false, false, {"STOPPED"}},
      {&marking, true, false, true, false, {"MARKING", "LASER ON"}},
      // What moves now: the turn started at one of the run's yields.
      {&nested, true, false, false, false, {"ROTATE & MARK"}},
      {&idle, true, false, false, false, {"MARKING"}},  // a run the record did not see start
      {&stopped, false, true, false, true, {"STOPPED", "POSITION UNCERTAIN", "DRY RUN"}},
      // Asked to stop, the run winds down (the laser off, the axes return); a jog never looks.
      {&marking, true, false, false, false, {"STOPPING"}, true},
      {&jogging, false, false, false, false, {"JOGGING"}, true},
  };
  for (const Case& c : cases) {
    ConsoleInputs in{c.activity, c.run, c.uncertain, c.laser, c.interlock, c.stop_requested};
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
  EXPECT_FALSE(log.Observe(true, "", false, t));  // empty: not logged
  EXPECT_TRUE(log.Observe(true, "Motor Parked", false, t));
  EXPECT_FALSE(log.Observe(true, "Motor Parked", false, t));  // still showing
  EXPECT_FALSE(log.Observe(false, "Motor Parked", false, t));
  EXPECT_TRUE(log.Observe(true, "Motor Parked", false, t));  // shown again after it was hidden
  EXPECT_TRUE(
      log.Observe(true, "point file c:\\tesk3d\\abc.txt is empty - nothing marked", true, t));
  EXPECT_FALSE(log.Observe(true, "", false, t));
  EXPECT_TRUE(log.Observe(true, "Homing Done", false, t));
  ASSERT_EQ(log.messages().size(), 4u);
  EXPECT_FALSE(log.messages()[0].error);
  EXPECT_TRUE(log.messages()[2].error);
  EXPECT_FALSE(log.messages()[3].error);
  EXPECT_EQ(log.messages()[0].time, ClockTime(t));
  EXPECT_EQ(log.messages()[0].time.size(), 8u);  // hh:mm:ss
}

// What the console lists as normal and as errors is what the routines said when they showed it:
// every caption of a park, a homing, a whole and a stopped marking run is normal; a refused run
// and the refusal of an uncertain position are errors.
class CaptionFlagTest : public CommandTest {};

TEST_F(CaptionFlagTest, TheRoutinesOwnCaptionsAreNormalAndTheirReportsErrors) {
  StartStatusPublication(station, false);
  ParkHomeAndStandAtTheStart();
  WriteFile(DrivePath("c:\\tesk3d\\abc.txt"), " 1000 -500  0 \r\n 1000 -500  9 \r\n");
  Command6Click();
  AtYield(2, [this] { Key(27); });
  Command6Click();
  const uint64_t normal_ones = PublishedBlock().record.captions_total;
  std::remove(DrivePath("c:\\tesk3d\\abc.txt").c_str());
  Command6Click();  // refused: no point file
  const StatusRecord& r = PublishedBlock().record;
  ASSERT_GT(normal_ones, 8u);
  ASSERT_EQ(r.captions_total, normal_ones + 1);
  for (uint64_t i = 0; i < r.captions_total; ++i) {
    const StatusCaption& c = r.captions[i % kCaptionRingSize];
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.error != 0, i >= normal_ones);
  }
  EXPECT_NE(std::string(r.captions[normal_ones % kCaptionRingSize].text).find("nothing marked"),
            std::string::npos);
}

// A value typed into the focus adjustment box reaches the console at once, with no routine event.
TEST_F(CaptionFlagTest, AFocusAdjustmentTypedIsPublishedAtOnce) {
  StartStatusPublication(station, false);
  Text4Changed("25");  // the change handler of every keystroke in Text4
  EXPECT_EQ(PublishedBlock().record.focus_adjust, 25);
  Text4Changed("x");  // not a number: the adjustment stays
  EXPECT_EQ(PublishedBlock().record.focus_adjust, 25);
}

// "+" and "-" change the jog amount with no routine event after them: the console has it at
// once, so that the step it shows is the one the next jog key moves.
TEST_F(CaptionFlagTest, TheJogAmountIsPublishedAtEveryKey) {
  StartStatusPublication(station, false);
  m().JogSpeedIndex = 2;
  Key('+');
  EXPECT_EQ(PublishedBlock().record.jog_speed_index, 3);
  EXPECT_EQ(PublishedBlock().record.jog_steps, 2.5);
  Key('-');
  Key('-');
  EXPECT_EQ(PublishedBlock().record.jog_speed_index, 1);
  EXPECT_EQ(PublishedBlock().record.jog_steps, 1);
}

// A frame reaches the console as FRAMING with its laser held off (DRY RUN), and only while it
// runs: the frame's hold is for that run alone.
TEST_F(CaptionFlagTest, AFrameIsPublishedAsFramingWithItsLaserHeldOff) {
  StartStatusPublication(station, false);
  ParkHomeAndStandAtTheStart();
  WriteFile(DrivePath("c:\\tesk3d\\abc.txt"), " 1000 -500  0 \r\n 1000 -500  9 \r\n");
  std::optional<StatusRecord> during;
  AtYield(3, [&] { during = PublishedBlock().record; });
  FrameButtonClick();
  ASSERT_TRUE(during);
  EXPECT_TRUE(during->flags & kStatusDryRun);
  ASSERT_EQ(during->running_count, 1u);
  EXPECT_EQ(during->running[0], 1 + static_cast<int>(Activity::Framing));
  const StatusRecord& after = PublishedBlock().record;
  EXPECT_FALSE(after.flags & kStatusDryRun);
  EXPECT_EQ(after.running_count, 0u);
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
