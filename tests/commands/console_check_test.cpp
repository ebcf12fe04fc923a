// The console's "Check export" counts the run the panel would make: every wait the panel loaded
// reaches the console's count, so that its estimate is the run's.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "commands/command_fixture.h"
#include "console/console_check.h"
#include "console/status_publication.h"
#include "core/machine_state.h"
#include "files/paths.h"
#include "marking/export_check.h"
#include "marking/home_first.h"
#include "motion/delay.h"
#include "panel/commands/button_clicks.h"
#include "status/status_block.h"
#include "support/para_file.h"

namespace gm::test {
namespace {

class ConsoleCheckTest : public CommandTest {};

TEST_F(ConsoleCheckTest, CountsWithEveryWaitThePanelLoaded) {
  WriteFile("drive_c/tavu/ZintarJarvo/plane1.osf",
            "[Plane]\r\nSawing_line_00001=1 0 0.5 \r\nSawing_line_00002=0 1 0.5 \r\n"
            "Sawing_line_00003=-1 0 0.5 \r\nSawing_line_00004=0 -1.003 0.5 \r\n");
  DrivePath("c:\\tesk3d\\abc.txt");  // the point folder exists
  StartStatusPublication(station, false);

  // The panel's own check and the console's, with para.txt's waits all 0 except `item`.
  auto checks = [&](int item, const char* value) {
    ParaValues para;
    para.items[static_cast<size_t>(item)] = value;
    WriteFile("para.txt", ParaText(para));
    Command3Click();  // the homing loads the parameters
    const ExportCheck panel = CheckExport(ExportCheckInputOfMachine());
    const StatusRecord record = PublishedBlock().record;
    // The console's process has a machine state of its own: nothing of the panel's is in it.
    MachineState own;
    MachineStateInUse in_console(&own);
    const ExportCheck console = CheckExportInConsole(record);
    return std::make_pair(panel, console);
  };
  const auto [quiet_panel, quiet_console] = checks(0, "0");
  ASSERT_TRUE(quiet_panel.passes())
      << (quiet_panel.refusals.empty() ? quiet_panel.travel_problem
                                       : quiet_panel.refusals[0].reason);
  EXPECT_EQ(quiet_console.count.passes, quiet_panel.count.passes);

  struct Case {
    const char* name;
    int item;
  } cases[] = {
      {"LaserDwell", 0}, {"MarkDelay", 1}, {"RotDelay", 2}, {"HeightDelay", 3}, {"FocusDelay", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [panel, console] = checks(c.item, "7");
    ASSERT_TRUE(panel.passes());
    EXPECT_GT(panel.count.passes, quiet_panel.count.passes);  // the wait counts in the run
    EXPECT_TRUE(console.passes());
    EXPECT_EQ(console.count.passes, panel.count.passes);
  }
  StopStatusPublication();
}

// para.txt edited while the panel runs changes nothing of the panel's next run until it loads
// the file again: the console's check counts with what the panel loaded, not with the file.
TEST_F(ConsoleCheckTest, CountsWithTheSettingsThePanelLoadedNotTheFileAsEdited) {
  WriteFile("drive_c/tavu/ZintarJarvo/plane1.osf",
            "[Plane]\r\nSawing_line_00001=1 0 0.5 \r\nSawing_line_00002=0 1 0.5 \r\n"
            "Sawing_line_00003=-1 0 0.5 \r\nSawing_line_00004=0 -1.003 0.5 \r\n");
  DrivePath("c:\\tesk3d\\abc.txt");
  StartStatusPublication(station, false);
  struct Case {
    const char* name;
    int item;
    const char* loaded;
    const char* edited;
  } cases[] = {
      {"MarkDelay", 1, "2000", "4000"},
      {"RotDelay", 2, "3", "9"},
      {"MaxPointGap", 13, "100", "40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParaValues para;
    para.items[static_cast<size_t>(c.item)] = c.loaded;
    WriteFile("para.txt", ParaText(para));
    Command3Click();  // the homing loads the parameters
    ExportCheckInput in = ExportCheckInputOfMachine();
    in.pass_time_ns = PassTime();
    const ExportCheck panel = CheckExport(in);
    ASSERT_TRUE(panel.passes());
    ASSERT_GT(panel.seconds, 0);
    para.items[static_cast<size_t>(c.item)] = c.edited;
    WriteFile("para.txt", ParaText(para));
    const StatusRecord record = PublishedBlock().record;
    MachineState own;
    MachineStateInUse in_console(&own);
    const ExportCheck console = CheckExportInConsole(record);
    ASSERT_TRUE(console.passes());
    EXPECT_EQ(console.records.size(), panel.records.size());
    EXPECT_EQ(console.count.passes, panel.count.passes);
    EXPECT_DOUBLE_EQ(console.seconds, panel.seconds);
    // The check is worked out from the record alone: the console's own state is left as it was.
    EXPECT_TRUE(own.MarkDelay.IsEmpty() && own.RotDelay.IsEmpty() && own.CurDegree.IsEmpty());
  }
  StopStatusPublication();
}

// The console names the panel's own refusal while the position waits for a homing, before the
// export's verdict, and shows no resume offer the panel would refuse.
TEST_F(ConsoleCheckTest, NamesThePanelsHomeFirstRefusal) {
  WriteFile("drive_c/tavu/ZintarJarvo/plane1.osf",
            "[Plane]\r\nSawing_line_00001=1 0 0.5 \r\nSawing_line_00002=0 1 0.5 \r\n"
            "Sawing_line_00003=-1 0 0.5 \r\nSawing_line_00004=0 -1.003 0.5 \r\n");
  DrivePath("c:\\tesk3d\\abc.txt");
  WriteFile("para.txt", ParaText());
  Command3Click();
  StartStatusPublication(station, false);
  const ExportCheck open = CheckExportInConsole(PublishedBlock().record);
  ASSERT_TRUE(open.passes());
  struct Case {
    const char* name;
    uint32_t flags;
    const char* file;
    const char* words;
  } cases[] = {
      {"abnormal end", kStatusPositionUncertain, "last.txt.moving", kHomeFirstStatus},
      {"no position in last.txt", kStatusPositionUncertain | kStatusPositionUnknown, "last.txt",
       kPositionUnknownStatus},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StatusRecord record = PublishedBlock().record;
    record.flags |= c.flags;
    const ExportCheck locked = CheckExportInConsole(record);
    ASSERT_EQ(locked.refusals.size(), 1u);
    EXPECT_EQ(locked.refusals[0].file, ProgramFile(c.file));
    EXPECT_EQ(locked.refusals[0].reason, c.words);
    EXPECT_EQ(locked.records.size(), open.records.size()) << "the export is still shown";
  }
  StopStatusPublication();
}

}  // namespace
}  // namespace gm::test
