// Start-up and shutdown on the simulated station: the order of Main and the window's handlers.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/machine_state.h"
#include "files/paths.h"
#include "files/runtime_error.h"
#include "motion/stepper.h"
#include "startup/startup.h"
#include "support/para_file.h"
#include "support/station_fixture.h"
#include "toolkit/headless_toolkit.h"
#include "toolkit/toolkit.h"

namespace gm {
namespace {

class StartupTest : public test::StationTest {
 protected:
  void SetUp() override {
    StationTest::SetUp();
    InstallPanelHandlers();
    WriteFile("para.txt", test::ParaText(para));
    WriteFile(MapWindowsPath(kPortFilePath), "888\r\n");
  }
  void WritePara() { WriteFile("para.txt", test::ParaText(para)); }

  test::ParaValues para;
};

TEST_F(StartupTest, ParksWithCoilsOffThenEnergisesAtPatternThree) {
  WriteFile("last.txt", " 90 -250  1500  12.5 \r\n");
  StartCapture();
  Main();
  std::vector<std::string> trace = TraceLines();

  EXPECT_EQ(m().RotSteps, -400);  // 90 degrees back: 400 half-steps in direction 1
  EXPECT_EQ(m().RotPhase, 0);
  EXPECT_EQ(m().CurDegree, 0);
  EXPECT_EQ(station->position(SimAxis::Rotation), 0);  // the coils were never driven
  EXPECT_TRUE(station->faults().empty());
  EXPECT_TRUE(station->stray_ports().empty());

  // Every data byte up to the start-up latch carries 0 in its coil bits; that latch sends 51.
  auto first_51 = std::find(trace.begin(), trace.end(), "out 888 51");
  ASSERT_NE(first_51, trace.end());
  int data_writes = 0;
  for (auto it = trace.begin(); it != first_51; ++it) {
    if (it->rfind("out 888 ", 0) == 0) {
      ++data_writes;
      EXPECT_EQ(std::stoi(it->substr(8)) & 15, 0) << *it;
    }
  }
  // The load handler's two panel latches (8 data writes a pass), then 400 steps of two latches
  // each (7 data writes a pass: 4 motor bytes, 3 output bytes).
  EXPECT_EQ(data_writes, 2 * 2 * 8 + 400 * 2 * 2 * 7);
  EXPECT_EQ(station->motor_byte(), 51);
  EXPECT_EQ(station->output_byte(), 3);  // rotation pattern 3, every output at rest
  EXPECT_EQ(Caption(ControlId::Label7), "Motor Parked");
  EXPECT_EQ(Caption(ControlId::Label2), "-250");
  EXPECT_EQ(Caption(ControlId::Text4), "12.5");
  EXPECT_EQ(m().LaserState, 1);
  EXPECT_TRUE(toolkit->shown());
}

// The output bytes the output latch took, in order, read from a port trace of the register block
// at 888: the data register's byte at each falling bit 1 of the control register.
std::vector<int> OutputLatches(const std::vector<std::string>& trace) {
  std::vector<int> latched;
  int data = 0;
  int control = 0;
  for (const std::string& line : trace) {
    if (line.rfind("out 888 ", 0) == 0) data = std::stoi(line.substr(8));
    if (line.rfind("out 890 ", 0) != 0) continue;
    const int next = std::stoi(line.substr(8));
    if ((control & 2) && !(next & 2)) latched.push_back(data);
    control = next;
  }
  return latched;
}

// Every output latch of the start-up, from the load handler's first on, holds the laser at its
// off level: an active-low laser (LaserInverted 1) is never given a 0 in bit 6.
TEST_F(StartupTest, LaserOffLevelFollowsLaserInvertedFromTheFirstLatch) {
  for (const char* inverted : {"0", "1"}) {
    SCOPED_TRACE(inverted);
    const bool off_level_set = std::string(inverted) == "1";
    ResetMachine();
    InstallToolkit(toolkit = std::make_shared<HeadlessToolkit>());
    para.items[14] = inverted;
    WritePara();
    WriteFile("last.txt", " 9 -250  1500  0 \r\n");  // a park of 40 steps latches too
    StartCapture();
    Main();
    const std::vector<int> latched = OutputLatches(TraceLines());
    ASSERT_GT(latched.size(), 4u);
    for (size_t i = 0; i < latched.size(); ++i)
      ASSERT_EQ((latched[i] & 64) != 0, off_level_set) << "output latch " << i;
    EXPECT_EQ((station->output_byte() & 64) != 0, off_level_set);
    EXPECT_EQ(Machine().OutputBits.ToInt32(), off_level_set ? 64 : 0);
  }
}

TEST_F(StartupTest, FirstStartWithoutPositionFile) {
  Main();
  EXPECT_EQ(m().CurDegree, 0);
  EXPECT_EQ(m().CurHeight, -10000);
  EXPECT_EQ(m().CurFocus, -10000);
  EXPECT_TRUE(m().FocusAdjust.IsEmpty());
  EXPECT_EQ(Caption(ControlId::Text4), "");
  EXPECT_TRUE(m().RotSteps.IsEmpty() || m().RotSteps == 0);  // the park made no step
  EXPECT_EQ(Caption(ControlId::Label8), "START LASER");
  EXPECT_FALSE(toolkit->Visible(ControlId::Label6));
  EXPECT_TRUE(toolkit->Enabled(ControlId::Text4));

  para.items[15] = "0";
  WritePara();
  ResetMachine();
  InstallToolkit(toolkit = std::make_shared<HeadlessToolkit>());
  Main();
  EXPECT_FALSE(toolkit->Enabled(ControlId::Text4));
}

TEST_F(StartupTest, CloseSavesThePositionsAndTheNextStartReadsThem) {
  Main();
  m().CurDegree = 123.4;
  m().CurHeight = -250;
  m().CurFocus = 1500;
  StartCapture();
  PanelUnload();
  std::vector<std::string> trace = TraceLines();
  ASSERT_EQ(trace.size(), 4u);
  EXPECT_EQ(trace[0], "out 888 3");
  EXPECT_EQ(trace[1], "out 890 0");
  EXPECT_EQ(trace[3], "out 888 51");  // the motor byte (height 3, focus 48) left on the lines
  EXPECT_EQ(ReadFile(ProgramFile("last.txt")), " 123.4 -250  1500 \r\n");

  ResetMachine();
  InstallToolkit(toolkit = std::make_shared<HeadlessToolkit>());
  Main();
  EXPECT_EQ(Caption(ControlId::Label2), "-250");
  EXPECT_EQ(Caption(ControlId::Label3), "1500");
  EXPECT_TRUE(m().FocusAdjust.IsEmpty());
}

// The last byte of the unload keeps vacuum, lights and view as they are, the laser at its off
// level, in both port modes and both polarities; and the laser the station fired before the close
// no longer fires after it (in port mode 1 the output latch takes that byte only through a latch
// pass, which takes the motor byte it holds again: no motor moves).
TEST_F(StartupTest, CloseWithTheLaserOnLeavesItOff) {
  for (bool register_block : {true, false}) {
    for (int inverted : {0, 1}) {
      SCOPED_TRACE(std::string(register_block ? "port file" : "no port file") + ", inverted " +
                   std::to_string(inverted));
      ResetMachine();
      InstallToolkit(toolkit = std::make_shared<HeadlessToolkit>());
      station = std::make_shared<SimulatedStation>();
      station->settings().laser_active_high = inverted == 0;
      InstallPortBackend(station);
      if (!register_block) std::filesystem::remove(MapWindowsPath(kPortFilePath));
      para.items[14] = std::to_string(inverted);
      WritePara();
      Main();
      const int laser_on = inverted ? 0 : 64;
      const int laser_off = 64 - laser_on;
      m().OutputBits = 16 + 32 + 128 + laser_on;  // view 1, vacuum and lights off, laser on
      StartCapture();
      LatchPhases();
      ASSERT_TRUE(station->laser_firing());
      const int motor_byte = station->motor_byte();
      auto motors = [&] {
        return std::vector<int32_t>{station->position(SimAxis::Rotation),
                                    station->position(SimAxis::Height),
                                    station->position(SimAxis::Focus)};
      };
      const std::vector<int32_t> before = motors();
      PanelUnload();
      const std::vector<std::string> trace = TraceLines();
      const std::string last = std::to_string(3 + 16 + 32 + 128 + laser_off);  // rotation 3
      const std::vector<std::string> unload_writes =
          register_block ? std::vector<std::string>{"out 888 " + last, "out 890 0", "out 890 0",
                                                    "out 888 " + std::to_string(motor_byte)}
                         : std::vector<std::string>{"outpor 769 " + last};
      ASSERT_GE(trace.size(), unload_writes.size());
      EXPECT_EQ(std::vector<std::string>(trace.end() - unload_writes.size(), trace.end()),
                unload_writes);
      EXPECT_EQ(motors(), before);
      EXPECT_EQ(station->motor_byte(), motor_byte);
      EXPECT_TRUE(station->faults().empty());
      EXPECT_EQ(m().OutputBits, 16 + 32 + 128 + laser_on);  // the state itself is left alone
      if (register_block) {
        // The kernel's parport driver claims the port for the next start with control 0x0c: the
        // rising bit 2 makes the motor latch take the data lines, which hold its own byte.
        station->Out(890, 0x0c);
        EXPECT_EQ(station->motor_byte(), motor_byte);
        EXPECT_EQ(motors(), before);
        EXPECT_TRUE(station->faults().empty());
      }
    }
  }
}

TEST_F(StartupTest, WithoutPortFileNothingGoesBelowPortThree) {
  std::filesystem::remove(MapWindowsPath(kPortFilePath));
  StartCapture();
  Main();
  PanelUnload();
  for (const std::string& line : TraceLines()) {
    EXPECT_TRUE(line.rfind("outpor 769 ", 0) == 0 || line.rfind("delay ", 0) == 0) << line;
  }
  EXPECT_EQ(m().PortMode, 0);
  EXPECT_EQ(station->output_byte(), 3);
}

TEST_F(StartupTest, StartUpFailuresEndTheProgram) {
  WriteFile(MapWindowsPath(kPortFilePath), "32766\r\n");
  try {
    Main();
    FAIL();
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code(), ErrorCode::Overflow);  // control register 32768 is no 16-bit port
    EXPECT_NE(e.subject().find("pci.dll item 1 (PortBase) '32766'"), std::string::npos);
  }

  ResetMachine();
  InstallToolkit(toolkit = std::make_shared<HeadlessToolkit>());
  WriteFile(MapWindowsPath(kPortFilePath), "888\r\n");
  std::filesystem::remove(ProgramFile("para.txt"));
  try {
    Main();
    FAIL();
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code(), ErrorCode::FileNotFound);
    EXPECT_EQ(e.subject(), ProgramFile("para.txt"));
  }
}

}  // namespace
}  // namespace gm
