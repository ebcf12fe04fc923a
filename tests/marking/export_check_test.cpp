// The check before firing: the export read as "Get Data and MARK" reads it gives the records the
// conversion writes, byte for byte as the run reads them back, and writes nothing; every entry
// the import would refuse is named with its line; the travel check and the count are the run's.
#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/machine_state.h"
#include "files/paths.h"
#include "marking/export_check.h"
#include "marking/point_records.h"
#include "pathdata/convert_export.h"
#include "support/marking_fixture.h"

namespace gm::test {
namespace {

class ExportCheckTest : public MarkingTest {
 protected:
  void SetUp() override {
    MarkingTest::SetUp();
    m().MaxPointGap = 300;
    DrivePath(kAbcPath);  // the point folder exists
  }
  void WriteExport(const std::string& text) {
    WriteFile("drive_c/tavu/ZintarJarvo/plane1.osf", text);
  }
  static std::string Square() {
    return "[Plane]\r\nSawing_line_00001=1 0 0.5 \r\nSawing_line_00002=0 1 0.5 \r\n"
           "Sawing_line_00003=-1 0 0.5 \r\nSawing_line_00004=0 -1.003 0.5 \r\n";
  }
};

struct FileState {
  std::string bytes;
  long long mtime_ns = -1;
  bool operator==(const FileState& o) const { return bytes == o.bytes && mtime_ns == o.mtime_ns; }
};

TEST_F(ExportCheckTest, GivesTheConvertedRecordsAndWritesNothing) {
  WriteExport(Square());
  // Old point files of an earlier import: the check must leave their bytes and times.
  const std::vector<std::string> files = {DrivePath(kAbc1Path), DrivePath(kAbc3Path),
                                          DrivePath(kAbcPath)};
  for (const std::string& f : files) WriteFile(f.substr(scratch.size() + 1), " 1  2  3 \r\n");
  auto state = [&] {
    std::vector<FileState> s;
    for (const std::string& f : files) {
      struct stat st {};
      ::stat(f.c_str(), &st);
      s.push_back({ReadFile(f), st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec});
    }
    return s;
  };
  const auto before = state();
  const ExportCheck check = CheckExport(ExportCheckInputOfMachine());
  EXPECT_EQ(state(), before);
  EXPECT_TRUE(check.passes()) << (check.refusals.empty() ? check.travel_problem
                                                         : check.refusals[0].reason);
  EXPECT_EQ(check.sawing_lines, 4);
  EXPECT_GT(check.count.passes, 0u);

  // The conversion itself, and the records the run would read.
  ConvertExport();
  std::vector<PolarValues> converted;
  EXPECT_EQ(ReadEveryRecord(DrivePath(kAbcPath),
                            [&](long, const PolarValues& v) {
                              converted.push_back(v);
                              return std::string();
                            }),
            "");
  ASSERT_EQ(check.records.size(), converted.size());
  for (size_t i = 0; i < converted.size(); ++i) {
    EXPECT_EQ(check.records[i].radius, converted[i].radius) << i;
    EXPECT_EQ(check.records[i].height, converted[i].height) << i;
    EXPECT_EQ(check.records[i].angle, converted[i].angle) << i;
  }
  // The count is the run's: the survey of the converted file from the same start.
  const PathSurvey survey = SurveyRunPath(DrivePath(kAbcPath), RunStartOfMachine(), m().FocusAdjust,
                                          RunParametersOfMachine(), CurrentMarkingRunSettings());
  EXPECT_EQ(check.count.passes, survey.count.passes);
}

TEST_F(ExportCheckTest, NamesEveryRefusal) {
  struct Case {
    const char* name;
    std::string export_text;            // empty: no export
    std::vector<std::string> refusals;  // "line N: VALUE" or the reason's start
  };
  const std::vector<Case> cases = {
      {"two unusable entries",
       "[Plane]\r\nSawing_line_00001=1 0 0.5 \r\nSawing_line_00002=NaN 1 0.5 \r\n"
       "Sawing_line_00003=-1 0 0.5 \r\nSawing_line_00004=0 1.5mm 0.5 \r\n",
       {"line 3: Sawing_line_00002=NaN 1 0.5 ", "line 5: Sawing_line_00004=0 1.5mm 0.5 "}},
      {"no entry", "[Plane]\r\nName=x\r\n", {"No sawing-line entry"}},
      {"no export", "", {"Planning export not found"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(DrivePath(kExportPath).c_str());
    if (!c.export_text.empty()) WriteExport(c.export_text);
    const ExportCheck check = CheckExport(ExportCheckInputOfMachine());
    EXPECT_FALSE(check.passes());
    EXPECT_TRUE(check.records.empty());
    ASSERT_EQ(check.refusals.size(), c.refusals.size());
    for (size_t i = 0; i < c.refusals.size(); ++i) {
      const ExportRefusal& r = check.refusals[i];
      const std::string got =
          r.line > 0 ? "line " + std::to_string(r.line) + ": " + r.value : r.reason;
      EXPECT_EQ(got.substr(0, c.refusals[i].size()), c.refusals[i]);
    }
  }

  // The travel check refuses what the run would refuse, with the record.
  WriteExport(Square());
  ExportCheckInput in = ExportCheckInputOfMachine();
  in.settings.height_travel = 100;  // microns; the square's height is 500
  const ExportCheck far = CheckExport(in);
  EXPECT_FALSE(far.passes());
  EXPECT_TRUE(far.refusals.empty());
  EXPECT_NE(far.travel_problem.find("record 1 height 500 um"), std::string::npos)
      << far.travel_problem;
}

// Every record of the checked path is named by the export's entries it comes from: an entry's
// own point by its line, a point the densifying put between two entries by both, the closing
// stretch back to the first entry and the first entry again at the end.
TEST_F(ExportCheckTest, EveryRecordIsNamedByTheEntriesItComesFrom) {
  WriteExport(Square());  // entries on lines 2 to 5, at 0, 90, 180 and 270 degrees
  const ExportCheck check = CheckExport(ExportCheckInputOfMachine());
  ASSERT_TRUE(check.passes());
  ASSERT_GT(check.records.size(), 8u);  // densified between every pair
  auto line = [](int n) {
    return "line " + std::to_string(n) + " (Sawing_line_0000" + std::to_string(n - 1) + "=";
  };
  for (size_t i = 0; i < check.records.size(); ++i) {
    const long record = static_cast<long>(i) + 1;
    const double angle = check.records[i].angle;
    const std::string text = RecordSourceText(check, record);
    SCOPED_TRACE(std::to_string(record) + " at " + std::to_string(angle) + ": " + text);
    const int quarter = static_cast<int>(angle / 90);
    if (std::fmod(angle, 90) == 0) {
      EXPECT_EQ(text.rfind("the export's " + line(2 + quarter % 4), 0), 0u);
    } else {
      EXPECT_EQ(text.rfind("between the export's " + line(2 + quarter), 0), 0u);
      EXPECT_NE(text.find(" and " + line(quarter == 3 ? 2 : 3 + quarter)), std::string::npos);
    }
  }
  EXPECT_EQ(RecordSourceText(check, static_cast<long>(check.records.size()) + 1), "");
}

}  // namespace
}  // namespace gm::test
