// The latch protocol and StepAxis, read back through the port trace.
#include <gtest/gtest.h>

#include "files/runtime_error.h"
#include "motion/delay.h"
#include "motion/stepper.h"
#include "support/station_fixture.h"
#include "trace_reading.h"

namespace gm::test {
namespace {

constexpr int kData = 888;
constexpr int kControl = 890;

class StepperTest : public StationTest {
 protected:
  void SetUp() override {
    StationTest::SetUp();
    FillTables();
    UseRegisterBlock(kData);
  }

  // The station's motors start where their first energised pattern puts them.
  void EnergiseCoils() { LatchPhases(); }

  // The writes of pass `pass` of the trace, taking every pass as the 23 writes of LatchPhases.
  static std::vector<PortWrite> Pass(const std::vector<PortWrite>& writes, size_t pass) {
    return std::vector<PortWrite>(writes.begin() + pass * 23, writes.begin() + pass * 23 + 23);
  }
};

// One pass of LatchPhases as it must appear on the ports.
std::vector<PortWrite> LatchPass(int motor, int output) {
  std::vector<PortWrite> w;
  Repeat(w, 4, {"out", kControl, 11});
  Repeat(w, 4, {"out", kData, motor});
  Repeat(w, 4, {"out", kControl, 15});  // rising bit 2: motor latch
  Repeat(w, 4, {"out", kControl, 11});
  Repeat(w, 3, {"out", kData, output});
  Repeat(w, 4, {"out", kControl, 9});  // falling bit 1: output latch
  return w;
}

TEST_F(StepperTest, LatchPhasesIsTwoPassesOf23WritesEachEndingInADelay) {
  m().FocusPhase = 3;
  m().HeightPhase = 5;  // motor byte 64 | 8 = 72
  m().RotPhase = 2;
  m().OutputBits = 96;  // output byte 6 | 96 = 102
  m().RotDelay = 4;
  StartCapture();
  LatchPhases();
  std::vector<std::string> lines = TraceLines();

  std::vector<PortWrite> expected = LatchPass(72, 102);
  std::vector<PortWrite> pass = expected;
  expected.insert(expected.end(), pass.begin(), pass.end());
  EXPECT_EQ(PortWrites(lines), expected);
  EXPECT_EQ(CountLines(lines, "delay 4"), 2);
  ASSERT_EQ(lines.size(), 48u);
  EXPECT_EQ(lines[23], "delay 4");
  EXPECT_EQ(lines[47], "delay 4");
  EXPECT_EQ(station->motor_byte(), 72);
  EXPECT_EQ(station->output_byte(), 102);
}

TEST_F(StepperTest, PanelVariantUsesTableBAndWritesTheOutputByteFourTimesWithOut) {
  m().PhaseLoB[5] = 5;  // set B differs here only to show which set feeds the motor byte
  m().HeightPhase = 5;
  m().FocusPhase = 3;
  m().RotPhase = 2;
  m().OutputBits = 128;
  StartCapture();
  PanelLatchPhases();
  std::vector<std::string> lines = TraceLines();

  std::vector<PortWrite> pass;
  Repeat(pass, 4, {"out", kControl, 2});
  Repeat(pass, 4, {"out", kData, 64 | 5});
  Repeat(pass, 4, {"out", kControl, 6});
  Repeat(pass, 4, {"out", kControl, 2});
  Repeat(pass, 4, {"out", kData, 6 | 128});
  Repeat(pass, 4, {"out", kControl, 0});
  std::vector<PortWrite> expected = pass;
  expected.insert(expected.end(), pass.begin(), pass.end());
  EXPECT_EQ(PortWrites(lines), expected);
  EXPECT_EQ(CountLines(lines, "delay "), 2);
}

TEST_F(StepperTest, OneStepIs92PortWritesAndFiveDelays) {
  m().RotDelay = 0;  // still five passes of the count-down
  StartCapture();
  uint64_t before = DelayPasses();
  StepAxis(1, 0);
  EXPECT_EQ(DelayPasses() - before, 5u);
  std::vector<std::string> lines = TraceLines();
  EXPECT_EQ(PortWrites(lines).size(), 92u);
  EXPECT_EQ(CountLines(lines, "delay "), 5);
  EXPECT_EQ(lines.size(), 97u);
  EXPECT_EQ(lines[0], "delay 0");  // the axis's own delay comes before the latches
}

TEST_F(StepperTest, EachAxisWaitsItsOwnDelayThenFourRotDelays) {
  m().RotDelay = 1;
  m().HeightDelay = 2;
  m().FocusDelay = 3;
  for (int axis = 1; axis <= 3; ++axis) {
    StartCapture();
    StepAxis(axis, 0);
    std::vector<std::string> lines = TraceLines();
    std::vector<std::string> delays;
    for (const std::string& line : lines)
      if (line.rfind("delay ", 0) == 0) delays.push_back(line);
    EXPECT_EQ(delays, (std::vector<std::string>{"delay " + std::to_string(axis), "delay 1",
                                                "delay 1", "delay 1", "delay 1"}))
        << "axis " << axis;
  }
}

TEST_F(StepperTest, EightRotationStepsWalkTheHalfStepCycleAndComeBackToPhase0) {
  EnergiseCoils();
  StartCapture();
  std::vector<int> latched;
  for (int i = 0; i < 8; ++i) {
    StepAxis(1, 0);
    latched.push_back(station->output_byte() & 15);
  }
  EXPECT_EQ(latched, (std::vector<int>{2, 6, 4, 12, 8, 9, 1, 3}));
  EXPECT_EQ(m().RotPhase, 0);
  EXPECT_EQ(m().RotSteps, 8);
  // All four latch passes of every step carry the step's pattern, and the unchanged motor byte
  // (height and focus at phase 0: 3 | 48).
  std::vector<PortWrite> writes = PortWrites(TraceLines());
  ASSERT_EQ(writes.size(), 8u * 92u);
  for (size_t step = 0; step < 8; ++step)
    for (size_t p = 0; p < 4; ++p)
      EXPECT_EQ(Pass(writes, step * 4 + p), LatchPass(51, latched[step])) << step;
  EXPECT_EQ(station->position(SimAxis::Rotation), 8);
  EXPECT_TRUE(station->faults().empty());
}

struct StepCase {
  int axis;
  int invert;  // value of the axis's inversion flag; 2 is not 1, so not inverted
  int start_phase;
  int direction;
  int phase_after;
  int counter_change;
};

class StepDirectionTest : public StepperTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(StepDirectionTest, PhaseAndCounterFollowTheAxisRule) {
  const StepCase& c = GetParam();
  switch (c.axis) {
    case 1:
      m().RotInvert = c.invert;
      m().RotPhase = c.start_phase;
      break;
    case 2:
      m().HeightInvert = c.invert;
      m().HeightPhase = c.start_phase;
      break;
    case 3:
      m().FocusInvert = c.invert;
      m().FocusPhase = c.start_phase;
      break;
  }
  StepAxis(c.axis, c.direction);
  Loose phase = c.axis == 1 ? m().RotPhase : c.axis == 2 ? m().HeightPhase : Loose(m().FocusPhase);
  Loose counter = c.axis == 1   ? m().RotSteps
                  : c.axis == 2 ? m().HeightSteps
                                : Loose(m().FocusSteps);
  EXPECT_EQ(phase, c.phase_after);
  EXPECT_EQ(counter, c.counter_change);
}

INSTANTIATE_TEST_SUITE_P(
    Axes, StepDirectionTest,
    ::testing::Values(
        // Rotation and focus: the phase moves with the counter.
        StepCase{1, 0, 0, 0, 1, 1}, StepCase{1, 0, 0, 1, 7, -1}, StepCase{1, 0, 7, 0, 0, 1},
        StepCase{1, 1, 0, 0, 7, -1}, StepCase{1, 1, 0, 1, 1, 1}, StepCase{1, 2, 0, 0, 1, 1},
        StepCase{3, 0, 0, 0, 1, 1}, StepCase{3, 0, 0, 1, 7, -1}, StepCase{3, 0, 7, 0, 0, 1},
        StepCase{3, 1, 0, 0, 7, -1}, StepCase{3, 1, 7, 1, 0, 1},
        // Height: the phase moves against the counter.
        StepCase{2, 0, 0, 0, 7, 1}, StepCase{2, 0, 0, 1, 1, -1}, StepCase{2, 0, 7, 1, 0, -1},
        StepCase{2, 1, 0, 0, 1, -1}, StepCase{2, 1, 0, 1, 7, 1}, StepCase{2, 2, 0, 1, 1, -1}));

TEST_F(StepperTest, EveryAxisCountsTheWayItsCoordinateGrowsOnTheStation) {
  EnergiseCoils();
  for (int i = 0; i < 3; ++i) {
    StepAxis(1, 0);
    StepAxis(2, 0);
    StepAxis(3, 0);
  }
  StepAxis(2, 1);
  EXPECT_EQ(station->position(SimAxis::Rotation), 3);
  EXPECT_EQ(station->position(SimAxis::Height), 2);
  EXPECT_EQ(station->position(SimAxis::Focus), 3);
  EXPECT_EQ(m().HeightSteps, 2);
  EXPECT_TRUE(station->faults().empty());
}

TEST_F(StepperTest, FocusCounterOverflowsAt32767AfterThePhaseMovedAndLatchesNothing) {
  m().FocusSteps = 32767;
  m().FocusPhase = 7;
  StartCapture();
  try {
    StepAxis(3, 0);
    FAIL() << "no overflow";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code(), ErrorCode::Overflow);
  }
  EXPECT_EQ(m().FocusPhase, 0);  // already advanced (and wrapped)
  EXPECT_EQ(m().FocusSteps, 32767);
  EXPECT_TRUE(TraceLines().empty());  // no delay, no write
  // Counting back down still works.
  StepAxis(3, 1);
  EXPECT_EQ(m().FocusSteps, 32766);
}

TEST_F(StepperTest, LatchesBeforeTheTablesAreFilledCarryNoCoilBits) {
  ResetMachine();
  UseRegisterBlock(kData);
  m().OutputBits = 32;
  StartCapture();
  StepAxis(1, 0);
  for (const PortWrite& w : PortWrites(TraceLines())) {
    if (w.port == kData) {
      EXPECT_TRUE(w.value == 0 || w.value == 32) << w;
    }
  }
  EXPECT_EQ(m().RotPhase, 1);  // the bookkeeping moves all the same
}

TEST_F(StepperTest, Mode0WritesNoRegisterOfTheUnsetBaseAndSendsTheOutputByteTo769) {
  ResetMachine();
  FillTables();
  m().PortMode = 0;  // no port file: PortBase unset
  m().OutputBits = 128;
  StartCapture();
  StepAxis(1, 0);
  PanelLatchPhases();
  std::vector<std::string> lines = TraceLines();
  std::vector<PortWrite> expected;
  Repeat(expected, 12, {"outpor", 769, 2 | 128});  // 3 per pass, 2 passes, 2 latches
  EXPECT_EQ(PortWrites(lines), expected);
  EXPECT_EQ(CountLines(lines, "delay "), 5 + 2);
  EXPECT_TRUE(station->stray_ports().empty());
  EXPECT_EQ(station->output_byte(), 2 | 128);
}

TEST_F(StepperTest, ControlRegisterAbove16BitsOverflowsAtTheFirstLatchWrite) {
  UseRegisterBlock(32766);  // control register at 32768
  StartCapture();
  EXPECT_THROW(StepAxis(1, 0), RuntimeError);
  EXPECT_EQ(m().RotPhase, 1);
  EXPECT_TRUE(PortWrites(TraceLines()).empty());
}

// A latch call converts each port and byte where its first write needs it: one that does not fit
// stops the call there, after exactly the writes before it.
TEST_F(StepperTest, LatchStopsAtTheFirstWriteWhoseValueDoesNotFit) {
  struct Case {
    const char* what;
    int base;
    Loose height_phase;
    Loose output_bits;
    ErrorCode error;
    size_t writes_before;
  };
  const Case cases[] = {
      {"control register above 16 bits", 32766, 0, 0, ErrorCode::Overflow, 0},
      {"data register below 16 bits", -32770, 0, 0, ErrorCode::Overflow, 4},
      {"height phase outside the table", kData, 8, 0, ErrorCode::SubscriptOutOfRange, 4},
      {"output byte above 16 bits", kData, 0, 40000, ErrorCode::Overflow, 16},
  };
  for (const Case& c : cases) {
    UseRegisterBlock(c.base);
    m().HeightPhase = c.height_phase;
    m().OutputBits = c.output_bits;
    StartCapture();
    try {
      LatchPhases();
      ADD_FAILURE() << c.what << ": nothing raised";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.code(), c.error) << c.what;
    }
    EXPECT_EQ(PortWrites(TraceLines()).size(), c.writes_before) << c.what;
  }
}

}  // namespace
}  // namespace gm::test
