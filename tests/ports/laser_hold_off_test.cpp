// The port layer's laser hold-off on the simulated station: the re-latch that takes the laser off
// waits for the latch sequence in progress, moves no motor, and from then on no byte latched
// carries the laser on while the motors keep stepping.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/laser_level.h"
#include "core/machine_state.h"
#include "motion/stepper.h"
#include "motion/trace_reading.h"
#include "ports/ports.h"
#include "ports/trace.h"
#include "support/station_fixture.h"

namespace gm::test {
namespace {

class LaserHoldOffTest : public StationTest {
 protected:
  // Tables filled, every coil and the laser (on) latched once through a traced port layer.
  void LaserOnAndLatched(bool register_block, int laser_inverted) {
    FillTables();
    StartCapture();
    SetLaserOffLevel([] { return Machine().LaserInverted != 0; });
    if (register_block) {
      m().PortMode = 1;
      m().PortBase = 888;
      CurrentPortBackend().AttachRegisterBlock(888);
    } else {
      m().PortMode = 0;
    }
    m().LaserInverted = laser_inverted;
    station->settings().laser_active_high = laser_inverted == 0;
    m().HeightPhase = 5;
    m().FocusPhase = 3;  // motor byte 8 | 64 = 72: bit 6 is a focus coil here
    m().RotPhase = 2;    // rotation pattern 6
    m().OutputBits = WithLaserLevel(32, true);
    LatchPhases();
    ASSERT_TRUE(station->laser_firing());
    StartTrace(trace_path);  // the trace from here on
  }
};

TEST_F(LaserHoldOffTest, ReLatchesWhatTheLatchesHoldAndHoldsFromThenOn) {
  for (bool register_block : {true, false}) {
    for (int inverted : {0, 1}) {
      SCOPED_TRACE(std::string(register_block ? "register block" : "port 769") + ", inverted " +
                   std::to_string(inverted));
      ResetMachine();
      InstallPortBackend(station = std::make_shared<SimulatedStation>());
      LaserOnAndLatched(register_block, inverted);
      const int off = 6 | 32 | (inverted ? 64 : 0);
      const std::array<int32_t, 3> before = {station->position(SimAxis::Rotation),
                                             station->position(SimAxis::Height),
                                             station->position(SimAxis::Focus)};

      HoldLaserOff();
      std::vector<PortWrite> expected;
      if (register_block) {
        Repeat(expected, 4, {"out", 890, 11});
        Repeat(expected, 4, {"out", 888, 72});
        Repeat(expected, 4, {"out", 890, 15});
        Repeat(expected, 4, {"out", 890, 11});
        Repeat(expected, 3, {"out", 888, off});
        Repeat(expected, 4, {"out", 890, 9});
      } else {
        Repeat(expected, 3, {"outpor", 769, off});
      }
      EXPECT_EQ(PortWrites(TraceLines()), expected);
      EXPECT_FALSE(station->laser_firing());
      EXPECT_EQ(station->output_byte(), off);
      EXPECT_EQ(before, (std::array<int32_t, 3>{station->position(SimAxis::Rotation),
                                                station->position(SimAxis::Height),
                                                station->position(SimAxis::Focus)}));

      // The routines still ask for the laser: the motors step, the laser stays off.
      for (int i = 0; i < 16; ++i) {
        StepAxis(1, 0);
        StepAxis(3, i < 8 ? 0 : 1);
        EXPECT_FALSE(station->laser_firing());
      }
      EXPECT_EQ(station->position(SimAxis::Rotation), before[0] + 16);
      EXPECT_TRUE(station->faults().empty());
      EXPECT_TRUE(station->marks().empty());
    }
  }
}

TEST_F(LaserHoldOffTest, TheReLatchWaitsForTheEndOfTheOutermostSequence) {
  LaserOnAndLatched(true, 0);
  {
    LatchSequence outer;
    out(890, 11);
    {
      LatchSequence inner;
      out(888, 72);
      HoldLaserOff();
      out(890, 15);
    }
    out(890, 11);
    EXPECT_TRUE(station->laser_firing());  // nothing of the re-latch yet
  }
  const std::vector<PortWrite> writes = PortWrites(TraceLines());
  ASSERT_EQ(writes.size(), 4u + 23u);
  EXPECT_EQ(writes[3], (PortWrite{"out", 890, 11}));
  EXPECT_EQ(writes[4], (PortWrite{"out", 890, 11}));  // the re-latch begins after the sequence
  EXPECT_FALSE(station->laser_firing());
  EXPECT_TRUE(station->faults().empty());
}

// Without a guard the laser goes off at once and stays off while the routines step on with it
// asked for; once a new guard answers it stays off until the routines themselves send it off, and
// only the next laser on fires again.
TEST_F(LaserHoldOffTest, HeldWithoutGuardUntilOneAnswersAndTheRoutinesSendItOff) {
  for (bool register_block : {true, false}) {
    SCOPED_TRACE(register_block ? "register block" : "port 769");
    ResetMachine();
    InstallPortBackend(station = std::make_shared<SimulatedStation>());
    LaserOnAndLatched(register_block, 1);
    HoldLaserOffWithoutGuard();
    EXPECT_FALSE(station->laser_firing());
    for (int i = 0; i < 4; ++i) {
      StepAxis(1, 0);
      EXPECT_FALSE(station->laser_firing());
    }
    EndLaserHoldWithoutGuard();
    LatchPhases();
    EXPECT_FALSE(station->laser_firing());
    m().OutputBits = WithLaserLevel(m().OutputBits, false);
    LatchPhases();
    EXPECT_FALSE(station->laser_firing());
    m().OutputBits = WithLaserLevel(m().OutputBits, true);
    LatchPhases();
    EXPECT_TRUE(station->laser_firing());
    EXPECT_TRUE(station->faults().empty());
    TraceLines();
  }
}

TEST_F(LaserHoldOffTest, NothingLatchedNothingReLatched) {
  StartCapture();
  HoldLaserOff();
  EXPECT_TRUE(TraceLines().empty());
  EXPECT_TRUE(LaserHeldOff());
  EXPECT_EQ(LaserHeldOffAtNs(), 0);
}

}  // namespace
}  // namespace gm::test
