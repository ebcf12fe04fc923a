// The latch protocol written by the routines and read back by every decoder of it: the laser
// interlock, the simulated station, the trace decoder and this check's record must all find the
// bytes the writers formed from the machine's fields, and the guard's pass over what the
// interlock noted must leave the coils as they are with the laser off.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/laser_level.h"
#include "guard/guard.h"
#include "motion/park_home.h"
#include "motion/stepper.h"
#include "port_record.h"
#include "ports/guard_link.h"
#include "ports/ports.h"
#include "ports/trace_decoding.h"
#include "support/station_fixture.h"

namespace gm::test {
namespace {

constexpr int kBase = 888;

// Where the trace decoder's last line says the axes stand ("... | at R H F").
std::string DecodedAt(const std::string& trace_path) {
  std::ifstream in(trace_path);
  std::istringstream summary(DecodeTrace(in));
  std::string at;
  for (std::string line; std::getline(summary, line);) {
    const size_t mark = line.rfind(" | at ");
    if (mark != std::string::npos) at = line.substr(mark + 6);
  }
  return at;
}

class LatchRoundTripTest : public StationTest {
 protected:
  void SetUp() override {
    StationTest::SetUp();
    before_ = guard_detail::page;
    guard_detail::page = &page_;
    FillTables();
    m().RotDelay = 0;
    m().HeightDelay = 0;
    m().FocusDelay = 0;
  }
  void TearDown() override {
    guard_detail::page = before_;
    StationTest::TearDown();
  }

  GuardPage page_;
  GuardPage* before_ = nullptr;
};

TEST_F(LatchRoundTripTest, EveryDecoderTakesWhatEveryWriterSends) {
  struct Case {
    const char* name;
    bool register_block;
    std::function<void()> write;
  };
  auto steps = [] {
    for (int i = 0; i < 3; ++i) StepAxis(1, 0);
    for (int i = 0; i < 5; ++i) StepAxis(2, 1);
    for (int i = 0; i < 2; ++i) StepAxis(3, 0);
    StepAxis(1, 1);
  };
  auto laser_on = [] { Machine().OutputBits = WithLaserLevel(Machine().OutputBits, true); };
  const Case cases[] = {
      {"LatchPhases", true,
       [&] {
         laser_on();
         LatchPhases();
       }},
      {"steps of every axis", true, steps},
      {"the panel's variant", true,
       [&] {
         steps();
         laser_on();
         PanelLatchPhases();
       }},
      {"the switch reading", true,
       [&] {
         steps();
         laser_on();
         ReadHomeSwitches();
       }},
      {"port 769", false,
       [&] {
         steps();
         laser_on();
         LatchPhases();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m().RotPhase = 0;
    m().HeightPhase = 0;
    m().FocusPhase = 0;
    m().RotSteps = 0;
    m().HeightSteps = 0;
    m().FocusSteps = 0;
    m().OutputBits = 16 | 128;  // view 1, lights off
    station = std::make_shared<SimulatedStation>();
    page_.latch.store(0);
    if (c.register_block) {
      UseRegisterBlock(kBase);
    } else {
      m().PortMode = 0;
      m().PortBase = Loose();
    }
    StartCapture();
    LatchPhases();  // the station's motors start at the patterns of phase 0
    c.write();
    TraceLines();

    const int motor = MotorLatchByte().ToInt32();
    const int output = OutputLatchByte().ToInt32();
    // Without the register block only the spindle's coils, on the output byte, reach the station.
    const std::string counted = std::to_string(m().RotSteps.ToInt32()) + " " +
                                (c.register_block ? std::to_string(m().HeightSteps.ToInt32()) +
                                                        " " + std::to_string(m().FocusSteps.value())
                                                  : std::string("0 0"));
    // The station and the interlock in front of it.
    EXPECT_EQ(station->output_byte(), output);
    EXPECT_EQ(LatchedOutputByte(), output);
    if (c.register_block) {
      EXPECT_EQ(station->motor_byte(), motor);
      EXPECT_EQ(LatchedMotorByte(), motor);
    }
    EXPECT_EQ(std::to_string(station->position(SimAxis::Rotation)) + " " +
                  std::to_string(station->position(SimAxis::Height)) + " " +
                  std::to_string(station->position(SimAxis::Focus)),
              counted);
    EXPECT_TRUE(station->faults().empty());
    // The trace decoder and the record of the VM check, both from the trace.
    EXPECT_EQ(DecodedAt(trace_path), counted);
    const std::vector<vm::PortAccess> record = vm::ReadTraceAccesses(trace_path, 0);
    EXPECT_EQ(vm::FinalOutputByte(record, kBase), output);
    if (c.register_block) {
      vm::LatchState state;
      const std::vector<std::string> clocks = vm::LatchClocks(record, kBase, &state);
      std::string last_motor;
      for (const std::string& clock : clocks)
        if (clock.find("the motor latch takes") != std::string::npos) last_motor = clock;
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02x", motor);
      EXPECT_NE(last_motor.find(std::string("takes ") + hex), std::string::npos) << last_motor;
    }

    // The guard's pass over what the interlock noted: the same coils, the laser off.
    const LatchWord noted = LatchWord::Unpack(page_.latch.load());
    ASSERT_EQ(noted.route, c.register_block ? OutputRoute::RegisterBlock : OutputRoute::Port769);
    EXPECT_EQ(noted.LaserActive(), station->laser_firing());
    GuardWrite writes[kMostGuardWrites];
    const int count = GuardOffPass(noted, writes);
    std::vector<vm::PortAccess> guard_record = record;
    for (int i = 0; i < count; ++i) {
      const GuardWrite& w = writes[i];
      guard_record.push_back({true, w.port, w.value, 0});
      if (w.routine == GuardWrite::Routine::OutPor)
        station->OutPor(static_cast<int16_t>(w.port), static_cast<int16_t>(w.value));
      else
        station->Out(static_cast<int16_t>(w.port), static_cast<int16_t>(w.value));
    }
    const int off = WithLaserLevel(Loose::Int32(output), false).ToInt32();
    EXPECT_EQ(station->output_byte(), off);
    EXPECT_FALSE(station->laser_firing());
    EXPECT_EQ(vm::FinalOutputByte(guard_record, kBase), off);
    if (c.register_block) {
      EXPECT_EQ(station->motor_byte(), motor);
    }
    EXPECT_TRUE(station->faults().empty());
  }
}

}  // namespace
}  // namespace gm::test
