// The console's commands in a process of its own: "Check export" shows the path the import would
// plan, with its report, and writes nothing; a second click or a run's start brings abc.txt's path
// back. Frame and a resume are asked of the panel; the resume offer shows only while the panel
// would take it; the runs list follows the journal.
#include <sys/stat.h>

#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/record_writer.h"
#include "files/paths.h"
#include "marking/marking_progress.h"
#include "marking/resume_file.h"
#include "marking/run_journal.h"
#include "marking/run_settings.h"
#include "panel/commands/position_lock.h"
#include "panel/console_commands.h"
#include "panel_fixture.h"
#include "station/output_byte.h"
#include "support/para_file.h"
#include "support/station_fixture.h"

namespace gm::test {
namespace {

class ConsoleCommandsTest : public StationTest {
 protected:
  void SetUp() override {
    StationTest::SetUp();
    TestApplication();
    WriteFile("para.txt", ParaText());
    RecordWriter abc(DrivePath(kAbcPath));
    abc.WriteRecordOfNumbers(1000, 0, 0);
    abc.WriteRecordOfNumbers(1000, 10, 90);
    abc.Close();
    WriteFile("drive_c/tavu/ZintarJarvo/plane1.osf",
              "[Plane]\r\nSawing_line_00001=1 0 0.5 \r\nSawing_line_00002=0 1 0.5 \r\n"
              "Sawing_line_00003=-1 0 0.5 \r\nSawing_line_00004=0 -1 0.5 \r\n");
    // The panel's settings, as it publishes them.
    record.settings.StepsPerDegree = {kHalfStepsPerTurn / 360.0, kPublishedDouble};
    record.settings.HeightStepsPerMicron = {2, kPublishedInt16};
    record.settings.FocusStepsPerMicron = {0.5, kPublishedDouble};
    record.settings.MaxPointGap = {100, kPublishedInt16};
    record.settings.pass_time_ns = 1000;
    watch_owned = std::make_unique<RunWatch>(station, false);
    watch_owned->Update(std::chrono::steady_clock::now());
    commands_owned = std::make_unique<ConsoleCommands>(
        watch_owned.get(), [this](const std::string& name) { asked.push_back(name); });
  }
  void TearDown() override {
    commands_owned.reset();
    watch_owned.reset();
    StationTest::TearDown();
  }
  RunWatch& watch() { return *watch_owned; }
  ConsoleCommands& commands() { return *commands_owned; }

  // Every file below the program folder, with its bytes and modification time.
  std::map<std::string, std::pair<std::string, long long>> Files() {
    std::map<std::string, std::pair<std::string, long long>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch)) {
      if (!entry.is_regular_file()) continue;
      struct stat st {};
      ::stat(entry.path().c_str(), &st);
      files[entry.path()] = {ReadFile(entry.path()),
                             st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
    }
    return files;
  }

  StatusRecord record{};
  std::unique_ptr<RunWatch> watch_owned;
  std::unique_ptr<ConsoleCommands> commands_owned;
  std::vector<std::string> asked;
};

TEST_F(ConsoleCommandsTest, CheckExportShowsTheCheckedPathAndWritesNothing) {
  ASSERT_EQ(watch().planned().size(), 2u);
  const auto before = Files();
  commands().Update(&record);
  commands().check_button()->click();
  const std::string report = commands().report()->toPlainText().toStdString();
  // The square densified at MaxPointGap 100: many more records than abc.txt's two.
  const size_t shown = watch().planned().size();
  EXPECT_GT(shown, 20u);
  EXPECT_TRUE(watch().showing_checked_path());
  // The verdict first, in words and in green; the run in plain words.
  EXPECT_EQ(report.rfind("Passes: ", 0), 0u) << report;
  EXPECT_EQ(commands()
                .report()
                ->document()
                ->firstBlock()
                .begin()
                .fragment()
                .charFormat()
                .foreground()
                .color(),
            QColor(0, 110, 0));
  EXPECT_NE(report.find("Records: " + std::to_string(shown) + " from "), std::string::npos)
      << report;
  EXPECT_NE(report.find("Travel: every record within"), std::string::npos) << report;
  EXPECT_NE(report.find("Time: "), std::string::npos) << report;
  EXPECT_NE(report.find("Half-steps: spindle "), std::string::npos) << report;
  watch().Update(std::chrono::steady_clock::now());
  EXPECT_EQ(watch().planned().size(), shown) << "the checked path stays until asked back";
  EXPECT_EQ(Files(), before);

  // A marking run's start: abc.txt's path again, and the report goes with it.
  CurrentMarkingProgress().running = true;
  watch().Update(std::chrono::steady_clock::now());
  commands().Update(&record);
  CurrentMarkingProgress().running = false;
  EXPECT_FALSE(commands().check_button()->isChecked());
  EXPECT_TRUE(commands().report()->toPlainText().isEmpty());
  watch().Update(std::chrono::steady_clock::now());
  commands().check_button()->click();
  ASSERT_TRUE(watch().showing_checked_path());

  // A second click: abc.txt's path again.
  commands().check_button()->click();
  EXPECT_EQ(watch().planned().size(), 2u);
  EXPECT_TRUE(commands().report()->toPlainText().isEmpty());

  // The focus step counter as published: a path that would take it beyond 16 bits is refused.
  record.focus_steps = 32767;
  commands().Update(&record);
  commands().check_button()->click();
  const std::string counter = commands().report()->toPlainText().toStdString();
  EXPECT_NE(counter.find("takes the focus step counter to "), std::string::npos) << counter;
  commands().check_button()->click();
  record.focus_steps = 0;
  // The panel's travel setting as published: the square lies beyond 1 micron of the start.
  record.settings.height_travel = 1;
  record.settings.focus_travel = 50000;
  commands().Update(&record);
  commands().check_button()->click();
  const std::string travel = commands().report()->toPlainText().toStdString();
  EXPECT_EQ(travel.rfind("Refused: ", 0), 0u) << travel;
  EXPECT_EQ(travel.find("every record within"), std::string::npos) << travel;
  commands().check_button()->click();
  record.settings.height_travel = record.settings.focus_travel = 0;
  CurrentMarkingRunSettings() = {};

  // While the position is uncertain the button's refusal is named first.
  record.flags = kStatusPositionUncertain;
  commands().Update(&record);
  commands().check_button()->click();
  const std::string refused = commands().report()->toPlainText().toStdString();
  EXPECT_EQ(refused.rfind("Refused: ", 0), 0u) << refused;
  EXPECT_NE(refused.find(std::string("last.txt.moving: ") + kHomeFirstStatus), std::string::npos)
      << refused;

  // A marking run that starts shows the path it marks.
  CurrentMarkingProgress().running = true;
  watch().Update(std::chrono::steady_clock::now());
  CurrentMarkingProgress().running = false;
  commands().Update(&record);
  EXPECT_EQ(watch().planned().size(), 2u);
  EXPECT_FALSE(commands().check_button()->isChecked());
  EXPECT_EQ(Files(), before);
}

TEST_F(ConsoleCommandsTest, AsksThePanelsClicksAndOffersOnlyAResumeThePanelWouldTake) {
  commands().Update(&record);
  commands().frame_button()->click();
  EXPECT_EQ(asked, std::vector<std::string>{"FrameButton"});
  EXPECT_TRUE(commands().resume_button()->isHidden()) << "no offer";

  std::string problem;
  ResumeOffer offer{2, 90, 2, PointFileFingerprint(DrivePath(kAbcPath))};
  ASSERT_TRUE(WriteResumeOffer(offer, &problem)) << problem;
  commands().Update(&record);
  EXPECT_FALSE(commands().resume_button()->isHidden());
  EXPECT_EQ(commands().resume_button()->text().toStdString(), "Resume at record 2 (90 degrees)");
  commands().resume_button()->click();
  EXPECT_EQ(asked.back(), "ResumeButton");

  struct Case {
    const char* name;
    uint32_t flags;
    const char* points;
  };
  const std::vector<Case> refused = {
      {"position uncertain", kStatusPositionUncertain, nullptr},
      {"another point file", 0, "0123456789abcdef"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    ResumeOffer other = offer;
    if (c.points) other.points = c.points;
    ASSERT_TRUE(WriteResumeOffer(other, &problem)) << problem;
    record.flags = c.flags;
    commands().Update(&record);
    EXPECT_TRUE(commands().resume_button()->isHidden());
  }
  record.flags = 0;

  // No panel: nothing can be asked.
  commands().Update(nullptr);
  EXPECT_FALSE(commands().frame_button()->isEnabled());

  // The runs list follows the journal, the newest first.
  EXPECT_EQ(commands().runs()->count(), 0);
  const long home = JournalStarted(JournalOperation::Home);
  JournalRow done;
  done.result = "completed";
  JournalEnded(home, done);
  JournalStarted(JournalOperation::Frame, "", kAbcPath);
  commands().Update(&record);
  ASSERT_EQ(commands().runs()->count(), 2);
  const std::string newest = commands().runs()->item(0)->text().toStdString();
  const std::string oldest = commands().runs()->item(1)->text().toStdString();
  EXPECT_NE(newest.find("frame  started"), std::string::npos) << newest;
  EXPECT_NE(oldest.find("home  completed"), std::string::npos) << oldest;
}

}  // namespace
}  // namespace gm::test
