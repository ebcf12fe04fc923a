// The laser interlock of the dry run: the laser never fires while the motors move exactly as
// they would with it armed, in both laser polarities and both port modes; the trace below it
// shows the bytes as sent, the routines' trace the bytes the routines wrote; raw port sequences
// show which bytes it holds off and what its re-latch writes.
#include <algorithm>
#include <array>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/laser_level.h"
#include "core/record_writer.h"
#include "files/paths.h"
#include "marking/marking_run.h"
#include "motion/stepper.h"
#include "ports/laser_interlock.h"
#include "ports/ports.h"
#include "ports/trace.h"
#include "support/station_fixture.h"

namespace gm::test {
namespace {

struct Setting {
  int port_mode;       // 1: register block at 632; 0: output byte through port 769, no block
  int laser_inverted;  // 0: the laser fires while bit 6 is 1; 1: while it is 0
};

std::string Name(const Setting& s) {
  return "mode" + std::to_string(s.port_mode) + "_inverted" + std::to_string(s.laser_inverted);
}

void PrintTo(const Setting& s, std::ostream* os) {
  *os << Name(s);
}

// What the station did during a marking run.
struct Outcome {
  std::array<int32_t, 3> position{};
  size_t marks = 0;
  size_t faults = 0;
  bool fired = false;  // the laser fired at some latch
  uint64_t motor_latches = 0, output_latches = 0;
};

class LaserInterlockTest : public StationTest, public ::testing::WithParamInterface<Setting> {
 protected:
  // A fresh machine and station in the given setting, the laser off and every coil latched
  // once; with `interlock`, the station behind the interlock (and the trace above both).
  void Arm(bool interlock) {
    const Setting& s = GetParam();
    ResetMachine();
    FillTables();
    station = std::make_shared<SimulatedStation>();
    station->settings().laser_active_high = s.laser_inverted == 0;
    std::shared_ptr<PortBackend> backend = station;
    if (interlock) {
      backend = MakeLaserInterlock(station, station->register_base(),
                                   [] { return Machine().LaserInverted != 0; });
    }
    InstallPortBackend(backend);
    MachineState& mm = m();
    mm.PortMode = s.port_mode;
    if (s.port_mode == 1) {
      // The port file's effect, told through the installed backend as start-up does.
      mm.PortBase = 632;
      CurrentPortBackend().AttachRegisterBlock(632);
    }
    mm.StepsPerDegree = Loose(1600) / Loose(360);
    mm.HeightStepsPerMicron = 1;
    mm.FocusStepsPerMicron = Loose(1);
    mm.MarkDelay = mm.RotDelay = mm.HeightDelay = mm.FocusDelay = mm.LaserDwell = 0;
    mm.LaserInverted = s.laser_inverted;
    mm.RotOffsetSteps = 3;
    mm.CurDegree = mm.CurHeight = mm.CurFocus = 0;
    mm.OutputBits = WithLaserLevel(0, false);
    LatchPhases();
    fired_ = false;
    station->SetChangeObserver([this] { fired_ = fired_ || station->laser_firing(); });
  }

  Outcome MarkDemoPath() {
    // Focus and height sweep through every phase, so bit 6 of the motor byte (a focus coil)
    // is set and cleared many times while the laser bit is held.
    std::string path = DrivePath(kAbcPath);
    {
      RecordWriter writer(path);
      const double records[][3] = {{20, 10, 0},   {45, 30, 45},    {12, -15, 120}, {60, 5, 200},
                                   {33, 22, 275}, {21, 11, 359.5}, {20, 10, 360}};
      for (const auto& r : records) writer.WriteRecordOfNumbers(r[0], r[1], r[2]);
      writer.Close();
    }
    RunMarking();
    Outcome o;
    for (int a = 0; a < 3; ++a) o.position[a] = station->position(static_cast<SimAxis>(a));
    o.marks = station->marks().size();
    o.faults = station->faults().size();
    o.fired = fired_;
    o.motor_latches = station->motor_latches();
    o.output_latches = station->output_latches();
    station->SetChangeObserver(nullptr);
    return o;
  }

  bool fired_ = false;
};

TEST_P(LaserInterlockTest, MarkingRunMovesAsArmedButNeverFires) {
  Arm(false);
  Outcome armed = MarkDemoPath();
  ASSERT_TRUE(MarkingRunProblem().empty()) << MarkingRunProblem();
  // The run as set up does fire: the comparison below means something.
  ASSERT_TRUE(armed.fired);
  ASSERT_GT(armed.marks, 0u);
  ASSERT_EQ(armed.faults, 0u);

  Arm(true);
  Outcome dry = MarkDemoPath();
  ASSERT_TRUE(MarkingRunProblem().empty()) << MarkingRunProblem();
  EXPECT_FALSE(dry.fired);
  EXPECT_EQ(dry.marks, 0u);
  EXPECT_FALSE(station->laser_firing());
  // Every coil pattern got through: the same moves, no lost step, the same latches.
  EXPECT_EQ(dry.faults, 0u);
  EXPECT_EQ(dry.position, armed.position);
  EXPECT_EQ(dry.motor_latches, armed.motor_latches);
  EXPECT_EQ(dry.output_latches, armed.output_latches);
  if (GetParam().port_mode == 1) {
    EXPECT_NE(dry.motor_latches, 0u);
  }
}

TEST_P(LaserInterlockTest, FocusStepsWithTheLaserBitOnKeepEveryOtherBit) {
  Arm(true);
  MachineState& mm = m();
  // Laser on, vacuum off, lights off, camera view: bits 4, 5, 6 (laser level) and 7 of the byte.
  mm.OutputBits = WithLaserLevel(16 + 32 + 128, true);
  const int off_level = GetParam().laser_inverted ? 64 : 0;
  const int motor_steps = GetParam().port_mode == 1 ? 1 : 0;  // no motor latch without a block
  StartCapture();
  const std::string routines_path = scratch + "/routines.txt";
  StartRoutinesTrace(routines_path);
  // As the program does it: the port layer's interlock held from the start, the trace below it.
  InstallPortBackend(MakeTracingBackend(station), station->register_base());
  SetLaserOffLevel([] { return Machine().LaserInverted != 0; });
  HoldLaserOff();
  if (GetParam().port_mode == 1) CurrentPortBackend().AttachRegisterBlock(632);
  for (int dir = 0; dir < 2; ++dir) {
    for (int i = 0; i < 12; ++i) {
      int32_t focus_before = station->position(SimAxis::Focus);
      int32_t rotation_before = station->position(SimAxis::Rotation);
      StepAxis(3, dir);
      StepAxis(1, dir);
      SCOPED_TRACE("direction " + std::to_string(dir) + " step " + std::to_string(i));
      int sign = dir == 0 ? 1 : -1;
      EXPECT_EQ(station->position(SimAxis::Focus), focus_before + sign * motor_steps);
      EXPECT_EQ(station->position(SimAxis::Rotation), rotation_before + sign);
      if (motor_steps) {
        int motor = Entry(mm.PhaseLoA, mm.HeightPhase).ToInt32() |
                    Entry(mm.PhaseHiA, mm.FocusPhase).ToInt32();
        EXPECT_EQ(station->motor_byte(), motor);  // bit 6 included: a focus coil
      }
      int output = Entry(mm.PhaseLoA, mm.RotPhase).ToInt32() | 16 | 32 | 128 | off_level;
      EXPECT_EQ(station->output_byte(), output);
      EXPECT_FALSE(station->laser_firing());
    }
  }
  if (motor_steps) PanelLatchPhases();
  EXPECT_FALSE(station->laser_firing());
  EXPECT_TRUE(station->faults().empty());
  EXPECT_TRUE(station->marks().empty());
  // The trace shows the output byte as it reached the machine, the routines' trace as the
  // routines sent it: the laser bit at its on level there only.
  const int on_byte = BitOr(Entry(mm.PhaseLoA, mm.RotPhase), mm.OutputBits).ToInt32();
  const int off_byte = on_byte ^ 64;
  const std::string port = GetParam().port_mode == 1 ? "out 632 " : "outpor 769 ";
  std::vector<std::string> lines = TraceLines();
  std::vector<std::string> routines;
  std::ifstream in(routines_path);
  for (std::string line; std::getline(in, line);) routines.push_back(line);
  ASSERT_FALSE(routines.empty());
  EXPECT_EQ(routines.back(), "end");  // closed with the machine's trace
  routines.pop_back();
  auto holds = [](const std::vector<std::string>& trace, const std::string& line) {
    return std::find(trace.begin(), trace.end(), line) != trace.end();
  };
  EXPECT_FALSE(holds(lines, port + std::to_string(on_byte)));
  EXPECT_TRUE(holds(lines, port + std::to_string(off_byte)));
  EXPECT_TRUE(holds(routines, port + std::to_string(on_byte)));
  EXPECT_FALSE(holds(routines, port + std::to_string(off_byte)));
  EXPECT_EQ(lines.size(), routines.size());  // the same calls, one for one
}

INSTANTIATE_TEST_SUITE_P(BothModesAndPolarities, LaserInterlockTest,
                         ::testing::Values(Setting{1, 0}, Setting{1, 1}, Setting{0, 0},
                                           Setting{0, 1}),
                         [](const auto& named) { return Name(named.param); });

// A backend that writes down every call it gets.
class RecordingBackend : public PortBackend {
 public:
  void Out(int16_t port, int16_t value) override { Put("out", port, value); }
  void OutW(int32_t port, int32_t value) override { Put("outw", port, value); }
  int32_t InpB(int32_t port) override {
    Put("inpb", port, 0);
    return 0xFF;
  }
  int16_t InputByte(int16_t which) override {
    Put("input_byte", which, 0);
    return 0xFF;
  }
  void OutPor(int16_t port, int16_t value) override { Put("outpor", port, value); }
  void AttachRegisterBlock(int32_t base) override { Put("attach", base, 0); }
  std::vector<std::string> calls;

 private:
  void Put(const char* what, int32_t a, int32_t b) {
    calls.push_back(std::string(what) + " " + std::to_string(a) + " " + std::to_string(b));
  }
};

struct Call {
  enum Kind { Out, OutW, OutPor } kind;
  int32_t port, value;

  void To(PortBackend& port_backend) const {
    if (kind == Out) port_backend.Out(static_cast<int16_t>(port), static_cast<int16_t>(value));
    if (kind == OutW) port_backend.OutW(port, value);
    if (kind == OutPor)
      port_backend.OutPor(static_cast<int16_t>(port), static_cast<int16_t>(value));
  }
  // As RecordingBackend writes it down.
  std::string Text() const {
    const char* routine = kind == Out ? "out" : kind == OutW ? "outw" : "outpor";
    return std::string(routine) + " " + std::to_string(port) + " " + std::to_string(value);
  }
};

struct RawCase {
  const char* name;
  bool off_level_bit_set;
  std::vector<Call> calls;
  std::vector<std::string> forwarded;
};

TEST(LaserInterlockRaw, HoldsOnlyTheBytesTheOutputLatchTakes) {
  // Register block at 888: data 888, control 890. 75 = 64 + 11 and 79 = 64 + 15 carry bit 6 in
  // control bytes, which is no laser; 0x4B in a motor byte is the focus coils 0100.
  const std::vector<RawCase> cases = {
      {"latch pass: motor byte kept, output byte held off",
       false,
       {{Call::Out, 890, 11},
        {Call::Out, 888, 0x43},
        {Call::Out, 890, 15},
        {Call::Out, 890, 11},
        {Call::Out, 888, 0x47},
        {Call::Out, 890, 9},
        {Call::Out, 888, 0x4B}},
       {"out 890 11", "out 888 67", "out 890 15", "out 890 11", "out 888 7", "out 890 9",
        "out 888 75"}},
      {"inverted polarity: the off level is bit 6 set",
       true,
       {{Call::Out, 890, 2},
        {Call::Out, 888, 0x03},
        {Call::Out, 890, 6},
        {Call::Out, 890, 2},
        {Call::Out, 888, 0x07},
        {Call::Out, 890, 0}},
       {"out 890 2", "out 888 3", "out 890 6", "out 890 2", "out 888 71", "out 890 0"}},
      {"port 769 is always the output byte",
       false,
       {{Call::OutPor, 769, 0xF3}, {Call::Out, 769, 0x40}},
       {"outpor 769 179", "out 769 0"}},
      {"word write above 32767: the high byte is the output byte",
       true,
       {{Call::OutW, 888, 0x1300}},
       {"outw 888 21248"}},
      {"control bytes and other ports pass unchanged",
       false,
       {{Call::Out, 890, 75}, {Call::Out, 890, 79}, {Call::Out, 889, 0x40}, {Call::Out, 600, 64}},
       {"out 890 75", "out 890 79", "out 889 64", "out 600 64"}},
      {"output latch strobed over a motor byte with the laser level: held off first",
       false,
       {{Call::Out, 890, 2}, {Call::Out, 888, 0x45}, {Call::Out, 890, 0}},
       {"out 890 2", "out 888 69", "out 888 5", "out 890 0"}},
  };
  for (const RawCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto recorder = std::make_shared<RecordingBackend>();
    bool bit_set = c.off_level_bit_set;
    auto interlock = MakeLaserInterlock(recorder, 888, [bit_set] { return bit_set; });
    interlock->AttachRegisterBlock(888);
    recorder->calls.clear();
    for (const Call& call : c.calls) call.To(*interlock);
    EXPECT_EQ(recorder->calls, c.forwarded);
  }
}

// `times` copies of "ROUTINE PORT VALUE".
std::vector<std::string> Times(int times, const std::string& routine, int port, int value) {
  return std::vector<std::string>(
      times, routine + " " + std::to_string(port) + " " + std::to_string(value));
}

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct ReLatchCase {
  const char* name;
  bool off_level_bit_set;
  std::vector<Call> before;          // made while the interlock does not hold: passed unchanged
  std::vector<std::string> relatch;  // what ReLatchHeldOff then writes
};

TEST(LaserInterlockRaw, ReLatchTakesWhatTheLatchesHoldWithTheLaserOff) {
  const std::vector<ReLatchCase> cases = {
      {"latch pass: motor byte as latched, output byte with the laser off",
       false,
       {{Call::Out, 890, 11},
        {Call::Out, 888, 0x43},
        {Call::Out, 890, 15},
        {Call::Out, 890, 11},
        {Call::Out, 888, 0x47},
        {Call::Out, 890, 9},
        {Call::Out, 888, 0x55}},  // a data byte no latch took
       Joined({Times(4, "out", 890, 11), Times(4, "out", 888, 0x43), Times(4, "out", 890, 15),
               Times(4, "out", 890, 11), Times(3, "out", 888, 0x07), Times(4, "out", 890, 9)})},
      {"the panel's codes (control bits 0 and 3 clear), inverted polarity",
       true,
       {{Call::Out, 890, 2},
        {Call::Out, 888, 0x03},
        {Call::Out, 890, 6},
        {Call::Out, 890, 2},
        {Call::Out, 888, 0x07},
        {Call::Out, 890, 0}},
       Joined({Times(4, "out", 890, 2), Times(4, "out", 888, 0x03), Times(4, "out", 890, 6),
               Times(4, "out", 890, 2), Times(3, "out", 888, 0x47), Times(4, "out", 890, 0)})},
      {"no motor byte latched yet: the output latch only",
       false,
       {{Call::Out, 890, 2}, {Call::Out, 888, 0x49}, {Call::Out, 890, 0}},
       Joined({Times(4, "out", 890, 2), Times(3, "out", 888, 0x09), Times(4, "out", 890, 0)})},
      {"port 769", false, {{Call::OutPor, 769, 0xF3}}, Times(3, "outpor", 769, 0xB3)},
      {"word write", true, {{Call::OutW, 888, 0x1300}}, Times(3, "outw", 888, 0x5300)},
      {"no output byte latched: nothing", false, {{Call::Out, 888, 0x43}}, {}},
  };
  for (const ReLatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto recorder = std::make_shared<RecordingBackend>();
    bool bit_set = c.off_level_bit_set;
    LaserInterlock interlock(
        recorder, 888, [bit_set] { return bit_set; }, false);
    std::vector<std::string> passed;
    for (const Call& call : c.before) {
      call.To(interlock);
      passed.push_back(call.Text());
    }
    EXPECT_EQ(recorder->calls, passed);  // not holding: every byte as written
    recorder->calls.clear();
    interlock.Hold();
    interlock.ReLatchHeldOff();
    EXPECT_EQ(recorder->calls, c.relatch);
    EXPECT_EQ(interlock.first_held_latch_ns() != 0, !c.relatch.empty());
  }
}

}  // namespace
}  // namespace gm::test
