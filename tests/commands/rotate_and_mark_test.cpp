// Rotate and mark "8": one turn of the spindle with the laser on, a yield after every step, the
// stop key, a second "8" refused inside the turn, and the labels before, during and after.
#include <gtest/gtest.h>

#include "commands/command_fixture.h"
#include "core/machine_state.h"
#include "marking/run_journal.h"
#include "motion/delay.h"

namespace gm {
namespace {

using test::ColourName;
using test::CommandTest;
using test::Look;

class RotateAndMarkTest : public CommandTest, public ::testing::WithParamInterface<int> {};

// The whole turn: 1600 steps of axis 1 forward, the laser firing at every one of them, the same
// angle shown after, the labels as the run leaves them.
TEST_P(RotateAndMarkTest, FullTurnWithTheLaserOnThroughout) {
  StartAgain(GetParam());
  m().CurDegree = 45;
  int yields_firing = 0;
  std::string during8, during10;
  bool label6_during = true;
  int handle = AddYieldObserver([&](uint64_t) {
    if (station->laser_firing()) ++yields_firing;
    label6_during = label6_during && toolkit->Visible(ControlId::Label6);
    during8 = Look(*toolkit, ControlId::Label8);
    during10 = Look(*toolkit, ControlId::Label10);
  });
  Key('8');
  RemoveObserver(handle);

  EXPECT_EQ(YieldsSinceStart(), 1600u);
  EXPECT_EQ(Position(SimAxis::Rotation), 1600);
  EXPECT_EQ(m().RotSteps.ToDouble(), 1600);
  EXPECT_TRUE(station->faults().empty());
  EXPECT_EQ(yields_firing, 1600);
  EXPECT_TRUE(label6_during);
  EXPECT_EQ(during8, "\"START LASER\" green/dark blue");
  EXPECT_EQ(during10, "\"PLEASE WAIT\" green/dark blue");

  EXPECT_NEAR(m().CurDegree.ToDouble(), 45, 1e-9);
  EXPECT_EQ(toolkit->Caption(ControlId::Label1), "45");
  EXPECT_FALSE(station->laser_firing());
  EXPECT_EQ(Output() & 64, GetParam() == 0 ? 0 : 64);
  EXPECT_EQ(m().LaserState.ToDouble(), 1);
  EXPECT_FALSE(toolkit->Visible(ControlId::Label6));
  EXPECT_EQ(Look(*toolkit, ControlId::Label8), "\"START LASER\" red/white");
  EXPECT_EQ(Look(*toolkit, ControlId::Label10), "\"ROTATE MOTOR\" red/white");
  EXPECT_EQ(toolkit->CaptionHistory(ControlId::Label10),
            (std::vector<std::string>{"PLEASE WAIT", "ROTATE MOTOR"}));
}

INSTANTIATE_TEST_SUITE_P(Polarity, RotateAndMarkTest, ::testing::Values(0, 1));

// The journal's row of a turn holds the time its laser was on.
TEST_F(CommandTest, TheJournalKeepsTheTurnsLaserTime) {
  Key('8');
  std::string problem;
  const std::vector<JournalRow> runs = ReadJournalRuns(1, &problem);
  ASSERT_EQ(runs.size(), 1u) << problem;
  EXPECT_EQ(runs[0].operation, "rotate_and_mark");
  EXPECT_EQ(runs[0].result, "completed");
  EXPECT_GT(std::stod(runs[0].laser_on_s), 0) << runs[0].laser_on_s;
}

TEST_F(CommandTest, EscAtTheHundredthYieldStopsAfterAHundredSteps) {
  m().CurDegree = 10;
  AtYield(100, [this] { toolkit->Post([] { ForwardKeyToCommands(27); }); });
  // The laser is off before the new position is shown.
  bool shown_while_firing = false;
  int handle = AddRepaintObserver([&] {
    if (toolkit->Caption(ControlId::Label1) != "0" && station->laser_firing())
      shown_while_firing = true;
  });
  Key('8');
  RemoveObserver(handle);

  EXPECT_EQ(YieldsSinceStart(), 100u);
  EXPECT_EQ(Position(SimAxis::Rotation), 100);
  EXPECT_NEAR(m().CurDegree.ToDouble(), 32.5, 1e-9);
  EXPECT_EQ(toolkit->Caption(ControlId::Label1), "32.5");
  EXPECT_FALSE(shown_while_firing);
  EXPECT_FALSE(station->laser_firing());
  EXPECT_EQ(m().LaserState.ToDouble(), 1);
  EXPECT_FALSE(toolkit->Visible(ControlId::Label6));
  EXPECT_EQ(Look(*toolkit, ControlId::Label10), "\"ROTATE MOTOR\" red/white");
  EXPECT_EQ(m().StopRequested.value(), -1);  // nothing clears it until the next operation
}

// An Esc typed during the dwell waits in the queue: the first yield handles it, after one step.
TEST_F(CommandTest, EscDuringTheDwellStopsAfterOneStep) {
  toolkit->Post([] { ForwardKeyToCommands(27); });
  Key('8');
  EXPECT_EQ(Position(SimAxis::Rotation), 1);
  EXPECT_NEAR(m().CurDegree.ToDouble(), 360.0 / 1600, 1e-12);
}

// A stop request made before the run is wiped out by its start.
TEST_F(CommandTest, StaleEscDoesNotStopTheTurn) {
  Key(27);
  Key('8');
  EXPECT_EQ(Position(SimAxis::Rotation), 1600);
  EXPECT_EQ(m().StopRequested.value(), 0);
}

// A second "8" at a yield is refused: the one turn makes its 1600 steps, and the status line says
// what runs and how it stops.
TEST_F(CommandTest, SecondEightAtAYieldIsRefusedAndTheTurnGoesOn) {
  m().CurDegree = 100;
  AtYield(10, [this] { toolkit->Post([] { ForwardKeyToCommands('8'); }); });
  Key('8');
  EXPECT_EQ(YieldsSinceStart(), 1600u);
  EXPECT_EQ(Position(SimAxis::Rotation), 1600);
  EXPECT_TRUE(station->faults().empty());
  EXPECT_NEAR(m().CurDegree.ToDouble(), 100, 1e-9);
  EXPECT_EQ(toolkit->CaptionHistory(ControlId::Label10),
            (std::vector<std::string>{"PLEASE WAIT", "ROTATE MOTOR"}));
  EXPECT_EQ(toolkit->Caption(ControlId::Label7),
            "Rotate and mark refused: rotate and mark in progress - Esc stops it");
  EXPECT_FALSE(station->laser_firing());
  EXPECT_EQ(m().LaserState.ToDouble(), 1);
}

// Esc after a refused second "8" stops the turn at its own count of steps.
TEST_F(CommandTest, EscAfterARefusedSecondEightStopsTheTurn) {
  m().CurDegree = 0;
  AtYield(10, [this] { toolkit->Post([] { ForwardKeyToCommands('8'); }); });
  AtYield(30, [this] { toolkit->Post([] { ForwardKeyToCommands(27); }); });
  Key('8');
  EXPECT_EQ(Position(SimAxis::Rotation), 30);
  EXPECT_NEAR(m().CurDegree.ToDouble(), 30 * 360.0 / 1600, 1e-9);
}

// A toggle handled at a yield acts at once; "5" in mid-turn puts the laser out, and the end of
// the turn leaves it out.
TEST_F(CommandTest, LaserKeyInMidTurnSwitchesItOff) {
  AtYield(50, [this] { toolkit->Post([] { ForwardKeyToCommands('5'); }); });
  int firing_after = 0;
  AtYield(51, [&] { firing_after = station->laser_firing() ? 1 : 0; });
  Key('8');
  EXPECT_EQ(firing_after, 0);
  EXPECT_EQ(Position(SimAxis::Rotation), 1600);
  EXPECT_FALSE(station->laser_firing());
  EXPECT_EQ(m().LaserState.ToDouble(), 1);
}

// A failing step of the run is skipped: a dwell too long for the delay and a degree scale of 0
// leave a whole turn with the position unchanged.
TEST_F(CommandTest, FailingDwellAndScaleAreSkipped) {
  m().CurDegree = 45;
  m().LaserDwell = Loose::Real(1e7);  // 5e9 counts: no 32-bit count
  m().StepsPerDegree = Loose::Real(0);
  const uint64_t passes = DelayPasses();
  Key('8');
  EXPECT_LT(DelayPasses() - passes, 1000000u);  // no dwell waited
  EXPECT_EQ(Position(SimAxis::Rotation), 1600);
  EXPECT_EQ(m().CurDegree.ToDouble(), 45);
  EXPECT_EQ(toolkit->Caption(ControlId::Label1), "45");
  EXPECT_EQ(Look(*toolkit, ControlId::Label10), "\"ROTATE MOTOR\" red/white");
  EXPECT_FALSE(station->laser_firing());
}

}  // namespace
}  // namespace gm
