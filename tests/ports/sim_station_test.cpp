// The simulated station: latch decoding, the motor model, lost steps, the home switches, the
// marks of the laser and the record of stray ports.
#include "ports/sim_station.h"

#include <gtest/gtest.h>

#include <vector>

#include "files/runtime_error.h"
#include "motion/stepper.h"
#include "support/station_fixture.h"

namespace gm {
namespace {

constexpr int kBase = 888;

// Writes `value` to base + `offset` `times` times, as the latch routines do.
void Put(SimulatedStation& s, int offset, int value, int times) {
  for (int i = 0; i < times; ++i) s.Out(static_cast<int16_t>(kBase + offset), value);
}

// One pass of a latch sequence: control codes c[0..3] around the motor and the output byte.
struct LatchSequence {
  const char* name;
  int control[4];
  int output_writes;
};

void RunPass(SimulatedStation& s, const LatchSequence& seq, int motor, int output) {
  Put(s, 2, seq.control[0], 4);
  Put(s, 0, motor, 4);
  Put(s, 2, seq.control[1], 4);
  Put(s, 2, seq.control[2], 4);
  Put(s, 0, output, seq.output_writes);
  Put(s, 2, seq.control[3], 4);
}

TEST(SimStationLatches, EachPassLatchesBothBytesOnce) {
  const LatchSequence sequences[] = {
      {"LatchPhases", {11, 15, 11, 9}, 3},
      {"PanelLatchPhases", {2, 6, 2, 0}, 4},
  };
  for (const auto& seq : sequences) {
    SCOPED_TRACE(seq.name);
    SimulatedStation s;
    const int bytes[][2] = {{0x30 | 3, 0x40 | 2}, {0x60 | 6, 0x80 | 6}, {0x60 | 6, 0x80 | 6}};
    uint64_t pass = 0;
    for (const auto& b : bytes) {
      RunPass(s, seq, b[0], b[1]);
      ++pass;
      EXPECT_EQ(s.motor_latches(), pass);
      EXPECT_EQ(s.output_latches(), pass);
      EXPECT_EQ(s.motor_byte(), b[0]);
      EXPECT_EQ(s.output_byte(), b[1]);
    }
    EXPECT_TRUE(s.stray_ports().empty());
  }
}

// The switch reader's sequence: motor byte under control 2 -> 6, status read with bit 2 set,
// output byte under 2 -> 0, status read with bit 2 clear.
int ReadSwitchWord(SimulatedStation& s, int motor, int output) {
  auto nibble = [](int b) {
    b &= 240;
    return ((b & 64) ? 8 : 0) + ((b & 128) ? 0 : 4) + ((b & 32) ? 2 : 0) + ((b & 16) ? 1 : 0);
  };
  Put(s, 2, 2, 4);
  Put(s, 0, motor, 4);
  Put(s, 2, 6, 4);
  int low = 0;
  for (int i = 0; i < 3; ++i) low = nibble(s.InpB(kBase + 1));
  Put(s, 2, 2, 4);
  Put(s, 0, output, 3);
  Put(s, 2, 0, 4);
  int high = 0;
  for (int i = 0; i < 3; ++i) high = nibble(s.InpB(kBase + 1));
  return high * 16 + low;
}

TEST(SimStationSwitches, RegisterBlockAndSwitchCardAgree) {
  struct Case {
    int32_t height, focus;
    int word;
  };
  // Defaults: height closed at or below -200, focus closed at or above 200.
  const Case cases[] = {
      {0, 0, 0xFF},   {-200, 0, 0xFE},   {-199, 0, 0xFF},   {0, 200, 0xEF},
      {0, 199, 0xFF}, {-500, 900, 0xEE}, {-200, 200, 0xEE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "height " << c.height << " focus " << c.focus);
    SimulatedStation s;
    s.set_position(SimAxis::Height, c.height);
    s.set_position(SimAxis::Focus, c.focus);
    EXPECT_EQ(ReadSwitchWord(s, 0x33, 0x43), c.word);
    EXPECT_EQ(s.InputByte(1), c.word);
    // The reading latched both bytes once and left them as written.
    EXPECT_EQ(s.motor_latches(), 1u);
    EXPECT_EQ(s.output_latches(), 1u);
    EXPECT_EQ(s.motor_byte(), 0x33);
    EXPECT_EQ(s.output_byte(), 0x43);
    EXPECT_TRUE(s.stray_reads().empty());
  }
}

TEST(SimStationSwitches, StatusBitFourFollowsTheSelectedSwitch) {
  SimulatedStation s;
  s.set_position(SimAxis::Height, -300);  // height closed, focus open
  Put(s, 2, 4, 1);                        // bit 2 set: height switch
  EXPECT_EQ(s.InpB(kBase + 1), 0x6F);
  Put(s, 2, 0, 1);  // bit 2 clear: focus switch
  EXPECT_EQ(s.InpB(kBase + 1), 0x7F);
}

// Rotation patterns pushed straight to the output latch (port 769).
struct PatternCase {
  const char* name;
  std::vector<int> patterns;
  int32_t position;
  size_t faults;
};

TEST(SimStationMotors, DecodesPatternChanges) {
  const PatternCase cases[] = {
      {"forward", {3, 2, 6}, 2, 0},
      {"back across the wrap", {3, 1, 9}, -2, 0},
      {"same pattern again", {3, 3, 3}, 0, 0},
      {"first pattern is the start", {6, 4}, 1, 0},
      {"coils off keeps the last energised", {3, 0, 2, 0, 0, 6}, 2, 0},
      {"off then back", {3, 2, 0, 3}, 0, 0},
      {"jump of two entries", {3, 6}, 0, 1},
      {"jump across, then on from there", {3, 4, 12}, 1, 1},
      {"not a half-step pattern", {3, 5, 2}, 1, 1},
      {"all coils", {3, 15, 15, 1}, -1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedStation s;
    for (int p : c.patterns) s.OutPor(769, p);
    EXPECT_EQ(s.position(SimAxis::Rotation), c.position);
    EXPECT_EQ(s.faults().size(), c.faults);
  }
}

TEST(SimStationMotors, FaultNamesAxisAndPatterns) {
  SimulatedStation s;
  Put(s, 0, 0x33, 1);
  Put(s, 2, 4, 1);  // motor latch: height 3, focus 3
  Put(s, 2, 0, 1);
  Put(s, 0, 0x63, 1);  // focus 3 -> 6 skips an entry
  Put(s, 2, 4, 1);
  ASSERT_EQ(s.faults().size(), 1u);
  EXPECT_EQ(s.faults()[0].axis, SimAxis::Focus);
  EXPECT_EQ(s.faults()[0].from_pattern, 3);
  EXPECT_EQ(s.faults()[0].to_pattern, 6);
  EXPECT_EQ(s.faults()[0].latch_number, 2u);
  EXPECT_EQ(s.position(SimAxis::Height), 0);
}

TEST(SimStationMotors, InjectedLostStepsAreSkippedAndRecorded) {
  SimulatedStation s;
  s.OutPor(769, 3);
  s.InjectLostSteps(SimAxis::Rotation, 2);
  s.InjectLostSteps(SimAxis::Height, 1);  // another axis: no effect on rotation
  for (int p : {2, 6, 4, 12}) s.OutPor(769, p);
  EXPECT_EQ(s.position(SimAxis::Rotation), 2);
  ASSERT_EQ(s.faults().size(), 2u);
  EXPECT_EQ(s.faults()[0].to_pattern, 2);
  EXPECT_EQ(s.faults()[1].from_pattern, 2);
  EXPECT_EQ(s.faults()[1].to_pattern, 6);
  for (const auto& f : s.faults()) EXPECT_EQ(f.axis, SimAxis::Rotation);
}

TEST(SimStationMotors, ObserverRunsOnlyForLatchesThatChangeSomething) {
  SimulatedStation s;
  int calls = 0;
  s.SetChangeObserver([&] { ++calls; });
  RunPass(s, {"", {11, 15, 11, 9}, 3}, 0x33, 0x43);
  EXPECT_EQ(calls, 2);
  RunPass(s, {"", {11, 15, 11, 9}, 3}, 0x33, 0x43);
  EXPECT_EQ(calls, 2);
  RunPass(s, {"", {11, 15, 11, 9}, 3}, 0x33, 0x03);  // laser bit changed
  EXPECT_EQ(calls, 3);
}

class SimStationTest : public test::StationTest {};

TEST_F(SimStationTest, LatchRoutinesDeliverTheirBytes) {
  FillTables();
  UseRegisterBlock(kBase);
  m().FocusPhase = 3;
  m().HeightPhase = 5;
  m().RotPhase = 2;
  m().OutputBits = 96;
  for (auto* latch : {&LatchPhases, &PanelLatchPhases}) {
    uint64_t before = station->motor_latches();
    latch();
    EXPECT_EQ(station->motor_latches(), before + 2);
    EXPECT_EQ(station->output_latches(), before + 2);
    EXPECT_EQ(station->motor_byte(), 72);    // 64 | 8
    EXPECT_EQ(station->output_byte(), 102);  // 6 | 96
  }
  EXPECT_TRUE(station->stray_ports().empty());
}

TEST_F(SimStationTest, EightRotationStepsWalkTheTableOnce) {
  FillTables();
  UseRegisterBlock(kBase);
  LatchPhases();  // the motor holds phase 0 (pattern 3), as after start-up
  std::vector<int> patterns;
  station->SetChangeObserver([&] {
    int p = station->output_byte() & 15;
    if (patterns.empty() || patterns.back() != p) patterns.push_back(p);
  });
  for (int i = 0; i < 8; ++i) StepAxis(1, 0);
  EXPECT_EQ(patterns, (std::vector<int>{2, 6, 4, 12, 8, 9, 1, 3}));
  EXPECT_EQ(station->position(SimAxis::Rotation), 8);
  EXPECT_TRUE(station->faults().empty());
  EXPECT_EQ(m().RotPhase, 0);
  EXPECT_EQ(m().RotSteps, 8);
}

TEST_F(SimStationTest, PositionsCountLikeTheStepCounters) {
  struct Case {
    int axis, direction;
    SimAxis sim;
    int32_t expected;
  };
  const Case cases[] = {
      {1, 0, SimAxis::Rotation, 10}, {1, 1, SimAxis::Rotation, -10}, {2, 0, SimAxis::Height, 10},
      {2, 1, SimAxis::Height, -10},  {3, 0, SimAxis::Focus, 10},     {3, 1, SimAxis::Focus, -10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "axis " << c.axis << " direction " << c.direction);
    ResetMachine();
    station = std::make_shared<SimulatedStation>();
    InstallPortBackend(station);
    FillTables();
    UseRegisterBlock(kBase);
    LatchPhases();
    for (int i = 0; i < 10; ++i) StepAxis(c.axis, c.direction);
    EXPECT_EQ(station->position(c.sim), c.expected);
    Loose counter = m().FocusSteps;
    if (c.axis == 1) counter = m().RotSteps;
    if (c.axis == 2) counter = m().HeightSteps;
    EXPECT_EQ(counter, c.expected);
    EXPECT_TRUE(station->faults().empty());
  }
}

TEST_F(SimStationTest, MarksOnlyWhileTheLaserFires) {
  for (bool active_high : {true, false}) {
    SCOPED_TRACE(active_high ? "active high" : "active low");
    SimSettings settings;
    settings.laser_active_high = active_high;
    settings.marks_path = scratch + "/marks.txt";
    const int on = active_high ? 64 : 0, off = active_high ? 0 : 64;
    {
      SimulatedStation s(settings);
      // Height moves before any output byte was latched: the laser is not firing yet.
      for (int motor : {0x33, 0x31}) {
        Put(s, 0, motor, 1);
        Put(s, 2, 4, 1);
        Put(s, 2, 0, 1);
      }
      s.OutPor(769, 3 | off);
      s.OutPor(769, 2 | off);  // step, laser off: no mark
      s.OutPor(769, 2 | on);   // laser on, no move: no mark
      s.OutPor(769, 6 | on);   // step while firing: mark
      Put(s, 0, 0x39, 1);      // height 1 -> 9: one entry back, height +1, while firing: mark
      Put(s, 2, 4, 1);
      s.OutPor(769, 6 | off);
      s.OutPor(769, 4 | off);  // laser off again: no mark
      ASSERT_EQ(s.marks().size(), 2u);
      EXPECT_EQ(s.marks()[0].rotation, 2);
      EXPECT_EQ(s.marks()[0].height, 1);
      EXPECT_EQ(s.marks()[1].height, 2);
      EXPECT_EQ(s.marks()[1].focus, 0);
    }
    EXPECT_EQ(ReadFile(settings.marks_path), "2 1 0\n2 2 0\n");
  }
}

TEST_F(SimStationTest, MarksFileThatCannotBeCreatedNamesTheFile) {
  SimSettings settings;
  settings.marks_path = scratch + "/no/such/folder/marks.txt";
  try {
    SimulatedStation s(settings);
    FAIL() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code(), ErrorCode::PathFileAccessError);
    EXPECT_NE(std::string(e.what()).find(settings.marks_path), std::string::npos);
  }
}

TEST_F(SimStationTest, StrayPortsAreRecorded) {
  SimulatedStation s;  // block at 888
  s.Out(0, 1);
  s.Out(2, 11);
  s.OutW(0, 0x1234);           // ports 0 and 1
  s.Out(kBase + 1, 5);         // status register: ignored, not stray
  s.OutW(kBase, 67 * 256);     // data gets the low byte 0, status the 67
  EXPECT_EQ(s.InpB(1), 0xFF);  // nothing answers there
  EXPECT_EQ(s.stray_ports(), (std::vector<int32_t>{0, 2, 0, 1}));
  EXPECT_EQ(s.stray_reads(), (std::vector<int32_t>{1}));
  EXPECT_EQ(s.data_register(), 0);
  s.AttachRegisterBlock(632);
  s.Out(kBase, 1);
  EXPECT_EQ(s.stray_ports().back(), kBase);
}

TEST_F(SimStationTest, PortModeZeroLatchesWithoutStrayWrites) {
  FillTables();
  m().PortMode = 0;  // no port file: no register block, the output byte goes to 769
  m().RotPhase = 1;
  m().OutputBits = 32;
  LatchPhases();
  EXPECT_TRUE(station->stray_ports().empty());
  EXPECT_EQ(station->output_byte(), 34);
  EXPECT_EQ(station->motor_latches(), 0u);
}

}  // namespace
}  // namespace gm
