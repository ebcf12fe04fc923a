// The marker beside last.txt that an axis has left the saved position: written before the first
// step after start-up (not for the start-up park), removed by a clean close; left by an abnormal
// end, it is reported at the next start and kept until a homing finds both switches.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/machine_state.h"
#include "files/paths.h"
#include "motion/park_home.h"
#include "motion/stepper.h"
#include "ports/position_marker.h"
#include "startup/startup.h"
#include "support/file_faults.h"
#include "support/para_file.h"
#include "support/station_fixture.h"
#include "toolkit/headless_toolkit.h"
#include "toolkit/toolkit.h"

namespace gm::test {
namespace {

class PositionMarkerTest : public StationTest {
 protected:
  void SetUp() override {
    StationTest::SetUp();
    InstallPanelHandlers();
    WriteFile("para.txt", ParaText());
    WriteFile(MapWindowsPath(kPortFilePath), "888\r\n");
    marker = ProgramFile("last.txt.moving");
  }
  // A new start of the program in the same folder; returns what it said on stderr.
  std::string Start() {
    ResetMachine();
    InstallToolkit(toolkit = std::make_shared<HeadlessToolkit>());
    InstallPortBackend(station = std::make_shared<SimulatedStation>());
    ::testing::internal::CaptureStderr();
    Main();
    return ::testing::internal::GetCapturedStderr();
  }
  bool MarkerThere() const { return FileExists(marker); }
  bool WarnedAfterThePark() const {
    const std::vector<std::string>& shown = toolkit->CaptionHistory(ControlId::Label7);
    auto parked = std::find(shown.begin(), shown.end(), "Motor Parked");
    return parked != shown.end() && parked + 1 != shown.end() &&
           *(parked + 1) == kPositionUncertainStatus &&
           toolkit->Caption(ControlId::Label7) == kPositionUncertainStatus;
  }

  std::string marker;
};

TEST_F(PositionMarkerTest, TheFirstStepAfterStartUpWritesItBeforeItGoesOutAndACloseRemovesIt) {
  WriteFile("last.txt", " 90 -250  1500 \r\n");  // the start-up park makes 400 steps
  EXPECT_EQ(Start(), "");
  EXPECT_FALSE(MarkerThere());
  EXPECT_FALSE(PositionUncertain());

  bool there_at_first_latch = false;
  const uint64_t latched = station->output_latches();
  station->SetChangeObserver([&] {
    if (station->output_latches() == latched + 1) there_at_first_latch = MarkerThere();
  });
  StepAxis(1, 0);
  station->SetChangeObserver(nullptr);
  EXPECT_TRUE(there_at_first_latch);

  PanelUnload();
  EXPECT_FALSE(MarkerThere());
  EXPECT_EQ(ReadFile(ProgramFile("last.txt")), " 0 -250  1500 \r\n");
  EXPECT_EQ(Start(), "");  // a clean close: nothing to report
  EXPECT_EQ(toolkit->Caption(ControlId::Label7), "Motor Parked");
}

TEST_F(PositionMarkerTest, LeftByAnAbnormalEndItIsReportedAndKeptUntilAHomingFindsBothSwitches) {
  StartCapture();
  Start();
  StepAxis(2, 0);  // then the program is killed: no unload
  ASSERT_TRUE(MarkerThere());

  EXPECT_NE(Start().find(kPositionUncertainReport), std::string::npos);
  EXPECT_TRUE(WarnedAfterThePark());
  EXPECT_TRUE(PositionUncertain());
  PanelUnload();  // a clean close still warns at the next start
  EXPECT_TRUE(MarkerThere());

  EXPECT_NE(Start().find(kPositionUncertainReport), std::string::npos);
  // A homing stopped by Esc finds no switch: still uncertain.
  const int stop = AddYieldObserver([](uint64_t) { Machine().StopRequested = -1; });
  HomeAxes();
  RemoveObserver(stop);
  EXPECT_EQ(toolkit->Caption(ControlId::Label7), "Homing Interrupted - Stopped");
  EXPECT_TRUE(PositionUncertain());

  HomeAxes();
  EXPECT_EQ(toolkit->Caption(ControlId::Label7), "Homing Done");
  EXPECT_FALSE(PositionUncertain());
  PanelUnload();
  EXPECT_FALSE(MarkerThere());
  EXPECT_EQ(Start(), "");
  EXPECT_FALSE(PositionUncertain());
}

TEST_F(PositionMarkerTest, AFolderThatTakesNoMarkerIsSaidBeforeTheFirstMove) {
  WriteFile("last.txt", " 0 -250  1500 \r\n");
  struct Fault {
    const char* name;
    std::function<std::shared_ptr<void>()> begin;  // the fault lasts while the result is held
    bool creates;                                  // the file can be made, only not written whole
  };
  const Fault faults[] = {
      {"read-only folder",
       [this] {
         ::chmod(scratch.c_str(), 0755);  // root's, not writable for the unprivileged user
         return std::make_shared<AsUnprivilegedUser>();
       },
       false},
      // The limit holds for the captured standard error stream too: only the status line tells.
      {"full disk", [] { return std::make_shared<FileSizeLimit>(8); }, true},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.name);
    std::string said;
    {
      std::shared_ptr<void> fault = f.begin();
      said = Start();
      StepAxis(2, 0);  // the first move goes on without a marker
    }
    EXPECT_EQ(toolkit->Caption(ControlId::Label7),
              std::string("Motor Parked - ") + kMarkerFailedStatus);
    if (f.creates) {
      // A marker half written still tells the next start.
      EXPECT_TRUE(MarkerThere());
      ::unlink(marker.c_str());
    } else {
      EXPECT_NE(said.find("cannot write the position marker " + marker +
                          " (Permission denied): " + kPositionUnprotected),
                std::string::npos)
          << said;
      EXPECT_FALSE(MarkerThere());
    }
  }
}

TEST_F(PositionMarkerTest, AcceptedAtStartTheSavedPositionIsCertainAndACloseRemovesTheMarker) {
  WriteFile("last.txt.moving", "left by a run that was killed\r\n");
  AcceptSavedPosition(true);
  EXPECT_EQ(Start(), std::string("girdlemark: ") + kPositionAcceptedReport + "\n");
  EXPECT_FALSE(PositionUncertain());
  EXPECT_EQ(toolkit->Caption(ControlId::Label7), "Motor Parked");
  PanelUnload();
  EXPECT_FALSE(MarkerThere());
}

}  // namespace
}  // namespace gm::test
