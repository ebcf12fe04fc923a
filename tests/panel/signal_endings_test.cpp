// The four termination signals on the shown window, read back through the decoded port trace:
// whatever runs (a marking run's path, its dwell, a homing, a turn of rotate and mark, the
// conversion of "Get Data and MARK"), the laser is off at the port right after the latch sequence
// in progress, no byte latched after that fires it, no step is lost, the operation stops as Esc
// stops it, then the unload saves the position and the program ends with 128 + the signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/machine_state.h"
#include "files/paths.h"
#include "panel/command_script.h"
#include "panel/error_report.h"
#include "panel/operator_input.h"
#include "panel/script_runner.h"
#include "panel_fixture.h"
#include "ports/position_marker.h"
#include "ports/termination.h"
#include "toolkit/toolkit.h"

namespace gm::test {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
enum class Moment { Path, Dwell, Homing, Turn, Conversion };

struct Ending {
  int signal;
  Moment moment;
};

std::string Name(const Ending& e) {
  const char* moments[] = {"Path", "Dwell", "Homing", "Turn", "Conversion"};
  return SignalName(e.signal) + "_" + moments[static_cast<int>(e.moment)];
}

// The trace replayed into a station of its own: where the signal was noticed, and each output
// latch after it.
struct Decoded {
  size_t signal_line = 0;  // 0: none
  std::string line_before_signal;
  bool firing_at_signal = false;
  int writes_to_laser_off = -1;  // port writes from the signal to the first output latch
  bool fired_after = false;      // any output latch after that one with the laser firing
  size_t faults = 0;
  std::string last_line;
};

Decoded Decode(const std::vector<std::string>& lines, int signal) {
  Decoded d;
  SimulatedStation replay;
  int writes = 0;
  bool latched_after = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::istringstream in(lines[i]);
    std::string routine;
    int port = 0, value = 0;
    in >> routine >> port >> value;
    if (routine == "signal" && port == signal && d.signal_line == 0) {
      d.signal_line = i + 1;
      d.line_before_signal = i > 0 ? lines[i - 1] : "";
      d.firing_at_signal = replay.laser_firing();
      continue;
    }
    const uint64_t before = replay.output_latches();
    if (routine == "out")
      replay.Out(static_cast<int16_t>(port), static_cast<int16_t>(value));
    else if (routine == "outw")
      replay.OutW(port, value);
    else if (routine == "outpor")
      replay.OutPor(static_cast<int16_t>(port), static_cast<int16_t>(value));
    else
      continue;
    if (d.signal_line == 0) continue;
    ++writes;
    if (replay.output_latches() == before) continue;
    if (!latched_after) {
      latched_after = true;
      d.writes_to_laser_off = replay.laser_firing() ? -1 : writes;
    } else if (replay.laser_firing()) {
      d.fired_after = true;
    }
  }
  d.faults = replay.faults().size();
  d.last_line = lines.empty() ? "" : lines.back();
  return d;
}

double g_worst_ms = 0;  // over every case of this program

// `signal` raised at the `n`-th yield from now, before its events.
void RaiseAtYield(uint64_t n, int signal) {
  const uint64_t target = YieldCount() + n;
  AddYieldObserver([target, signal](uint64_t number) {
    if (number == target) std::raise(signal);
  });
}

class SignalEndingTest : public PanelTest, public ::testing::WithParamInterface<Ending> {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    HandleTerminationSignals();
    StartCapture();  // before start-up: the trace holds every byte the station took
    WriteFile(DrivePath(kAbcPath), " 1000 -500  0 \r\n 1000 -500  45 \r\n 1000 -500  90 \r\n");
    WriteFile("last.txt", " 0 -500  1000 \r\n");
  }
  void TearDown() override {
    if (watcher_.joinable()) watcher_.join();
    if (sender_.joinable()) sender_.join();
    PanelTest::TearDown();
  }

  // The signal sent from another thread, `delay` after `ready` turns true.
  void SendWhen(std::atomic<bool>* ready, std::chrono::milliseconds delay) {
    const int signal = GetParam().signal;
    sender_ = std::thread([ready, delay, signal] {
      while (!ready->load()) std::this_thread::sleep_for(std::chrono::microseconds(200));
      std::this_thread::sleep_for(delay);
      ::kill(::getpid(), signal);
    });
  }

  std::thread sender_, watcher_;
};

TEST_P(SignalEndingTest, LaserOffAtOnceTheOperationStopsAndTheCloseSavesThePosition) {
  const Ending e = GetParam();
  std::atomic<bool> ready{false};
  ControlId click = ControlId::Command6;
  switch (e.moment) {
    case Moment::Path:
      Start();
      RaiseAtYield(5, e.signal);  // inside the first segment
      break;
    case Moment::Dwell:
      para.items[0] = "400";  // Delay(200000) after the laser comes on
      Start();
      station->SetChangeObserver([&] {
        if (station->laser_firing()) ready = true;
      });
      SendWhen(&ready, std::chrono::milliseconds(10));
      break;
    case Moment::Homing:
      station->settings().height_switch_at = -1000000;  // never reached
      Start();
      ASSERT_TRUE(ClickControl(panel(), ControlId::Label8));  // the laser on meanwhile
      click = ControlId::Command3;
      RaiseAtYield(3, e.signal);
      break;
    case Moment::Turn:
      Start();
      click = ControlId::Label10;
      RaiseAtYield(100, e.signal);
      break;
    case Moment::Conversion: {
      std::ofstream osf(DrivePath(kExportPath), std::ios::binary);
      osf << "[TavuExport]\r\n";
      char entry[64];
      for (int i = 1; i <= 200000; ++i) {
        std::snprintf(entry, sizeof entry, "Sawing_line_%05d=3.25 0.1 0.3\r\n", i % 100000);
        osf << entry;
      }
      WriteFile(DrivePath(kAbc1Path), "old abc1\r\n");
      WriteFile(DrivePath(kAbc3Path), "old abc3\r\n");
      WriteFile(DrivePath(kAbcPath), "old abc\r\n");
      Start();
      ASSERT_TRUE(ClickControl(panel(), ControlId::Label8));  // the laser on meanwhile
      click = ControlId::Command2;
      const std::string temporary = MapWindowsPath(kAbc1Path) + ".next";
      watcher_ = std::thread([temporary, &ready] {
        while (!std::filesystem::exists(temporary))
          std::this_thread::sleep_for(std::chrono::microseconds(100));
        ready = true;
      });
      SendWhen(&ready, std::chrono::milliseconds(0));
      break;
    }
  }
  BeginServing();
  ASSERT_FALSE(end_status.has_value());

  ASSERT_TRUE(ClickControl(panel(), click));  // the handler returns, the program ends
  EXPECT_EQ(end_status, 128 + e.signal);
  EXPECT_EQ(m().StopRequested, -1);

  const Decoded d = Decode(TraceLines(), e.signal);
  ASSERT_NE(d.signal_line, 0u);
  EXPECT_TRUE(d.firing_at_signal);
  // The rest of the sequence in progress (at most a pass of 23 writes), then the re-latch.
  EXPECT_GT(d.writes_to_laser_off, 0);
  EXPECT_LE(d.writes_to_laser_off, 23 + 23);
  EXPECT_FALSE(d.fired_after);
  EXPECT_EQ(d.faults, 0u);
  EXPECT_TRUE(station->faults().empty());
  EXPECT_FALSE(station->laser_firing());
  // After the unload's release of the control register, the motor byte left on the data lines.
  EXPECT_EQ(d.last_line, "out 888 " + std::to_string(station->motor_byte()));

  // The writes counted above are what bound the hold-off. The time is said, not held to a few
  // milliseconds: on a loaded computer (a sanitizer's build beside other tests) the thread waited
  // 17.9 ms for a processor between the signal and its next look. A second bounds only a hold-off
  // that waited on something else.
  const double ms = LaserOffMilliseconds();
  EXPECT_GE(ms, 0);
  EXPECT_LT(ms, 1000);
  g_worst_ms = std::max(g_worst_ms, ms);
  std::printf("%s: laser off at the port %.3f ms after the signal (worst so far %.3f ms)\n",
              Name(e).c_str(), ms, g_worst_ms);

  EXPECT_TRUE(FileExists(ProgramFile("last.txt")));
  EXPECT_FALSE(FileExists(PositionMarkerPath(ProgramFile("last.txt"))));
  switch (e.moment) {
    case Moment::Path:
      EXPECT_EQ(qt->Caption(ControlId::Label7), "Marking Interrupted - Stopped");
      break;
    case Moment::Dwell:
      // Noticed inside the dwell's wait.
      EXPECT_EQ(d.line_before_signal, "delay 200000");
      break;
    case Moment::Homing:
      // The second homing of the click backs off and stops at its first seek pass.
      EXPECT_EQ(qt->Caption(ControlId::Label7), "Homing Interrupted - Stopped");
      break;
    case Moment::Turn:
      EXPECT_EQ(station->position(SimAxis::Rotation), 100);
      break;
    case Moment::Conversion:
      // The point file being written keeps its old content and leaves no temporary; nothing
      // after it is converted or marked.
      for (const char* path : {kAbc1Path, kAbc3Path, kAbcPath}) {
        EXPECT_FALSE(FileExists(MapWindowsPath(path) + ".next")) << path;
      }
      EXPECT_EQ(ReadFile(MapWindowsPath(kAbc1Path)), "old abc1\r\n");
      EXPECT_EQ(ReadFile(MapWindowsPath(kAbc3Path)), "old abc3\r\n");
      EXPECT_EQ(ReadFile(MapWindowsPath(kAbcPath)), "old abc\r\n");
      EXPECT_EQ(station->position(SimAxis::Rotation), 0);
      break;
  }
}

std::vector<Ending> AllEndings() {
  std::vector<Ending> all;
  for (Moment moment :
       {Moment::Path, Moment::Dwell, Moment::Homing, Moment::Turn, Moment::Conversion})
    for (int signal : kSignals) all.push_back({signal, moment});
  return all;
}

INSTANTIATE_TEST_SUITE_P(EverySignalAtEveryMoment, SignalEndingTest,
                         ::testing::ValuesIn(AllEndings()),
                         [](const auto& named) { return Name(named.param); });

class SignalScriptTest : public PanelTest {};

// A scripted run ends the same way: the commands after the signal are not given.
TEST_F(SignalScriptTest, TheRestOfTheScriptIsNotGiven) {
  HandleTerminationSignals();
  station->settings().height_switch_at = -1000000;
  Start();
  BeginServing();
  const std::string snapshot = scratch + "/snapshot.txt";
  ParsedScript script =
      ParseScript("click Command3\n@yield 4 key 5\nkey 5\nsnapshot " + snapshot + "\nclose\n");
  ASSERT_EQ(script.error, "");
  RaiseAtYield(3, SIGTERM);
  RunScript(panel(), script.steps);
  EXPECT_EQ(end_status, 128 + SIGTERM);
  EXPECT_EQ(m().LaserState, 1);  // neither "5" was given
  EXPECT_FALSE(FileExists(snapshot));
}

// A second signal while the program stops ends it at once, the laser already held off.
TEST_F(SignalScriptTest, ASecondSignalEndsAtOnce) {
  HandleTerminationSignals();
  Start();
  BeginServing();
  ASSERT_TRUE(ClickControl(panel(), ControlId::Label8));  // laser on
  std::vector<int> ends;
  SetProcessEndHook([&](int status) { ends.push_back(status); });
  RaiseAtYield(10, SIGHUP);
  // The second while the turn stops: at the first latch after the first was noticed.
  bool second_sent = false;
  station->SetChangeObserver([&] {
    if (TerminationNoticed() && !second_sent) {
      second_sent = true;
      std::raise(SIGINT);
    }
  });
  ASSERT_TRUE(ClickControl(panel(), ControlId::Label10));
  ASSERT_FALSE(ends.empty());
  EXPECT_EQ(ends.front(), 128 + SIGINT);  // at the second signal, before the unload
  EXPECT_FALSE(station->laser_firing());
  station->SetChangeObserver(nullptr);
}

// A signal during start-up: start-up completes (the position file read, the park made), then the
// close saves what it found, not the start values.
TEST_F(SignalScriptTest, DuringStartUpThePanelClosesOnceStartUpIsDone) {
  HandleTerminationSignals();
  WriteFile("last.txt", " 90 -250  1500 \r\n");
  bool raised = false;
  station->SetChangeObserver([&] {
    if (!raised) {
      raised = true;
      std::raise(SIGTERM);
    }
  });
  Start();
  station->SetChangeObserver(nullptr);
  ASSERT_TRUE(raised);
  EXPECT_FALSE(end_status.has_value());  // not inside start-up
  BeginServing();
  EXPECT_EQ(end_status, 128 + SIGTERM);
  EXPECT_EQ(ReadFile(ProgramFile("last.txt")), " 0 -250  1500 \r\n");
}

// From the notice on, clicks and keys go nowhere.
TEST_F(SignalScriptTest, OperatorInputIsDroppedOnceASignalIsNoticed) {
  HandleTerminationSignals();
  Start();
  std::raise(SIGINT);
  PollTermination();
  EXPECT_TRUE(ClickControl(panel(), ControlId::Label8));  // the laser
  PressKey(panel(), "2");                                 // the vacuum, on the focused "&Park"
  EXPECT_EQ(m().LaserState, 1);
  EXPECT_EQ(m().VacuumState, 0);
  EXPECT_EQ(m().OutputBits, 0);
}

}  // namespace
}  // namespace gm::test
