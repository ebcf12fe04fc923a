// Check export's report as the console words it: the verdict first, what the run would be in
// plain words, and a travel refusal named by the export's line and sawing-line entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/check_report.h"
#include "core/machine_state.h"
#include "files/paths.h"
#include "marking/export_check.h"
#include "support/marking_fixture.h"

namespace gm::test {
namespace {

std::string Joined(const std::vector<CheckReportLine>& lines) {
  std::string text;
  for (const CheckReportLine& l : lines) text += l.text + "\n";
  return text;
}

class CheckReportTest : public MarkingTest {
 protected:
  void SetUp() override {
    MarkingTest::SetUp();
    m().MaxPointGap = 300;
    DrivePath(kAbcPath);  // the point folder exists
    // The third entry stands 4.5 mm above the others.
    WriteFile("drive_c/tavu/ZintarJarvo/plane1.osf",
              "[Plane]\r\nSawing_line_00001=1 0 0.5 \r\nSawing_line_00002=0 1 0.5 \r\n"
              "Sawing_line_00003=-1 0 5 \r\nSawing_line_00004=0 -1 0.5 \r\n");
  }
};

TEST_F(CheckReportTest, APassingExportInPlainWords) {
  ExportCheckInput in = ExportCheckInputOfMachine();
  in.pass_time_ns = 1000;
  const ExportCheck check = CheckExport(in);
  ASSERT_TRUE(check.passes());
  const std::vector<CheckReportLine> lines = CheckReport(check);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].kind, CheckReportLine::Kind::Passes);
  const std::string text = Joined(lines);
  EXPECT_NE(text.find("from 4 sawing-line entries"), std::string::npos) << text;
  EXPECT_NE(text.find("Time: about "), std::string::npos) << text;
  EXPECT_NE(text.find("Half-steps: spindle "), std::string::npos) << text;
  for (const char* machine_word : {"passes ", "steps_", "seconds "})
    EXPECT_EQ(text.find(machine_word), std::string::npos) << machine_word << " in " << text;
}

TEST_F(CheckReportTest, ATravelRefusalNamesTheExportsLineAndEntry) {
  ExportCheckInput in = ExportCheckInputOfMachine();
  in.settings.height_travel = 2000;  // microns: the third entry's 5000 lies beyond
  const ExportCheck check = CheckExport(in);
  ASSERT_FALSE(check.passes());
  const std::vector<CheckReportLine> lines = CheckReport(check);
  EXPECT_EQ(lines[0].kind, CheckReportLine::Kind::Refused);
  const std::string text = Joined(lines);
  // The first record beyond lies on the way up from the second entry to the third.
  EXPECT_NE(text.find("of the path, between the export's line 3 (Sawing_line_00002=0 1 0.5 ) "
                      "and line 4 (Sawing_line_00003=-1 0 5 ): height "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(" \u00b5m from the start"), std::string::npos) << text;
  EXPECT_EQ(text.find(" um"), std::string::npos) << text;
}

TEST(CheckReportWordsTest, SecondsAndMicrons) {
  const std::vector<std::pair<double, std::string>> durations = {
      {0.4, "under 1 s"}, {12.4, "12 s"}, {125, "2 min 5 s"}, {3640, "1 h 0 min 40 s"}};
  for (const auto& [seconds, words] : durations) EXPECT_EQ(SecondsInWords(seconds), words);
  EXPECT_EQ(WithMicroSign("height 500 um lies 10 um, beyond 50000 um"),
            "height 500 \u00b5m lies 10 \u00b5m, beyond 50000 \u00b5m");
  EXPECT_EQ(WithMicroSign("the drum umbrella"), "the drum umbrella");  // a word, not the unit
}

}  // namespace
}  // namespace gm::test
