// ConvertExport: the three point files from one export, replaced together; every failure keeps
// the point files of the last good import and leaves nothing half-made behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <random>

#include "files/paths.h"
#include "files/runtime_error.h"
#include "path_test_support.h"
#include "pathdata/convert_export.h"
#include "pathdata/point_files.h"
#include "pathdata/sawing_line.h"
#include "support/file_faults.h"

namespace gm::test {
namespace {

// Entries are in millimetres and point records in microns, with the last two numbers changing
// places: 0.3 0.4 -1.5 becomes 300, -1500, 400.
const char kGoodExport[] = "Sawing_line_00001=0 0 0 \r\nSawing_line_00002=0.3 0.4 -1.5 \r\n";
// Compared whole with FolderListing, so the names stand in its order, and any additional file in
// the folder fails the comparison.
const std::vector<std::string> kPointFiles{"abc.txt", "abc1.txt", "abc3.txt"};

TEST_F(PathDataTest, ConvertWritesTheThreePointFiles) {
  std::string export_path = WriteFile("plane1.osf", kGoodExport);
  // The longest step between the two points is the height's 1500, and 1500 / 600 = 2.5 makes three
  // parts of 500. The path then runs back to its start without repeating the turning point, which
  // makes 7 records.
  ConvertExport(export_path, folder, 600);
  EXPECT_EQ(ReadFile(In("abc1.txt")), Lines({{0, 0, 0}, {300, -1500, 400}}));
  EXPECT_EQ(ReadFile(In("abc3.txt")), Lines({{0, 0, 0},
                                             {100, -500, 133},
                                             {200, -1000, 267},
                                             {300, -1500, 400},
                                             {200, -1000, 267},
                                             {100, -500, 133},
                                             {0, 0, 0}}));
  // The polar records are radius, height and angle, worked out from the rounded points: 100 and
  // 133 give a radius of 166.4. The angles are those of a pi of 3.14, so 300 and 400 give 53.16
  // where a full pi would give 53.13. A point on the axis gets 270.
  EXPECT_EQ(ReadFile(In("abc.txt")),
            " 0  0  270 \r\n 166.4 -500  53.09 \r\n 333.6 -1000  53.19 \r\n"
            " 500 -1500  53.16 \r\n 333.6 -1000  53.19 \r\n 166.4 -500  53.09 \r\n"
            " 0  0  270 \r\n");
  EXPECT_EQ(FolderListing(), kPointFiles);
}

// One way for a conversion to fail, with the error code it must raise and a piece of text its
// detail must contain.
struct ConvertFailure {
  const char* name;
  size_t file_size_limit;   // 0: none; else no file may grow beyond it (a write error)
  const char* export_text;  // nullptr: no export
  Loose max_point_gap;
  ErrorCode code;
  const char* detail_part;
};

class ConvertFailureTest : public PathDataTest,
                           public ::testing::WithParamInterface<ConvertFailure> {};

// Makes a good set of point files first, then fails a second conversion over them. The good set
// uses a gap of 300 and the write-error case 600, so an abc3.txt or abc.txt replaced by mistake
// would show in its contents.
TEST_P(ConvertFailureTest, KeepsTheLastGoodPointFiles) {
  const ConvertFailure& c = GetParam();
  std::string export_path = scratch + "/plane1.osf";
  WriteFile(export_path, kGoodExport);
  ConvertExport(export_path, folder, 300);
  std::vector<std::string> good;
  for (const std::string& name : kPointFiles) good.push_back(ReadFile(In(name)));

  if (c.export_text) {
    WriteFile(export_path, c.export_text);
  } else {
    std::remove(export_path.c_str());
  }
  try {
    // Set only after the good files and the export are written, and lifted as the exception leaves
    // this block, before the checks below run.
    std::optional<FileSizeLimit> limit;
    if (c.file_size_limit) limit.emplace(c.file_size_limit);
    ConvertExport(export_path, folder, c.max_point_gap);
    FAIL() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code(), c.code);
    EXPECT_NE(e.detail().find(c.detail_part), std::string::npos) << e.detail();
    // Reports name the files the operator knows, never the ones being made.
    EXPECT_EQ(e.detail().find(".next"), std::string::npos) << e.detail();
    EXPECT_EQ(e.detail().find(".part"), std::string::npos) << e.detail();
  }
  for (size_t i = 0; i < kPointFiles.size(); ++i)
    EXPECT_EQ(ReadFile(In(kPointFiles[i])), good[i]) << kPointFiles[i];
  EXPECT_EQ(FolderListing(), kPointFiles);
}

// A gap of 0.5 rounds half to even, to 0, and so cannot divide the 1500. The limit of 120 bytes
// lies between the sizes of abc3.txt and abc.txt, so the failure comes at the last file, with the
// other two already made.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertFailureTest,
    ::testing::Values(ConvertFailure{"ExportMissing", 0, nullptr, 300, ErrorCode::FileNotFound,
                                     "Planning export not found: "},
                      ConvertFailure{"NoEntry", 0, "Name=x\r\n", 300, ErrorCode::InputPastEndOfFile,
                                     "No sawing-line entry"},
                      ConvertFailure{"EntryGivesNoPoint", 0,
                                     "Sawing_line_00001=1 2 3 \r\nSawing_line_00002=1 2\r\n", 300,
                                     ErrorCode::TypeMismatch,
                                     ", line 2: sawing-line entry \"Sawing_line_00002=1 2\""},
                      ConvertFailure{
                          "GapRoundsToZero", 0, kGoodExport, 0.5, ErrorCode::DivisionByZero,
                          "rounds to 0, so the gap of 1500 microns between records 1 and 2 of "},
                      ConvertFailure{"GapNotANumber", 0, kGoodExport, Loose::Text("x"),
                                     ErrorCode::TypeMismatch, "MaxPointGap"},
                      // abc1.txt (29 bytes) and abc3.txt (110) are made, abc.txt (132) is not:
                      // none of the three replaces its old file.
                      ConvertFailure{"PolarFileWriteError", 120, kGoodExport, 600,
                                     ErrorCode::PathFileAccessError, "/abc.txt: File too large"}),
    [](const auto& named) { return std::string(named.param.name); });

// The one-pass conversion gives the same bytes as importing, densifying and converting file by
// file: over values that round to -0, halves, negative heights, points on the axes, long and
// repeated segments, and gaps that round half to even.
TEST_F(PathDataTest, ConvertMatchesTheFileByFileRoutines) {
  // The fixed seed gives the same path on each run, so a mismatch can be repeated.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> digits(-400, 400), kind(0, 5);
  std::string text = "Sawing_line_00000=-0.0004 0.0005 -0.0005 \r\n";
  char entry[120];
  for (int i = 1; i < 150; ++i) {
    // The height's finer division reaches half microns: 4 / 8000 is 0.0005 mm, or 0.5 micron.
    double x = digits(random) / 1000.0, z = digits(random) / 1000.0, y = digits(random) / 8000.0;
    // About one point in six gets a zero here, and again for the next value, which puts points on
    // either axis and now and then on both.
    if (kind(random) == 0) x = 0;
    if (kind(random) == 0) z = -0.0;
    std::snprintf(entry, sizeof entry, "Sawing_line_%05d=%.4f %.4f %.5f \r\n", i, x, z, y);
    text += entry;
  }
  std::string export_path = WriteFile("plane1.osf", text);
  WriteFile(scratch + "/apart/.keep", "");
  // 100000 is longer than any step of this path, so no point is put between; 2.5 is a half that
  // rounds to the even 2.
  for (Loose gap : {Loose(100), Loose(2.5), Loose(333), Loose(-1), Loose(100000)}) {
    ConvertExport(export_path, folder, gap);
    std::string apart = scratch + "/apart/";
    // Each routine reads the file the one before it wrote, so the order is fixed. They work in a
    // folder of their own, which lets the files carry the same names as the ones they are compared
    // with.
    ImportSawingLine(export_path, apart + "abc1.txt");
    DensifyPath(apart + "abc1.txt", apart + "abc3.txt", gap);
    ConvertToPolar(apart + "abc3.txt", apart + "abc.txt");
    for (const std::string& name : kPointFiles)
      EXPECT_EQ(ReadFile(In(name)), ReadFile(apart + name))
          << name << " at gap " << gap.LabelText();
  }
}

TEST_F(PathDataTest, ConvertRemovesWhatAKilledConversionLeft) {
  std::string export_path = WriteFile("plane1.osf", kGoodExport);
  // Half a record under each temporary name: it must neither stay in the folder nor find its way
  // into the new files.
  for (const char* leftover : {"abc.txt.next", "abc1.txt.next", "abc3.txt.next"})
    WriteFile(In(leftover), " 1  2");
  ConvertExport(export_path, folder, 600);
  EXPECT_EQ(FolderListing(), kPointFiles);
  EXPECT_EQ(ReadFile(In("abc1.txt")), Lines({{0, 0, 0}, {300, -1500, 400}}));
}

TEST_F(PathDataTest, ConvertNamesTheAbc1FileInItsReports) {
  std::string export_path = WriteFile("plane1.osf", kGoodExport);
  try {
    ConvertExport(export_path, folder, 0);
    FAIL() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_NE(e.detail().find(" of " + In("abc1.txt") + " cannot be divided"), std::string::npos)
        << e.detail();
    EXPECT_EQ(e.subject(), In("abc1.txt"));
  }
  // There were no point files before this conversion, so a failed one must leave the folder empty.
  EXPECT_TRUE(FolderListing().empty());
}

TEST_F(PathDataTest, ConvertDoesNotCreateThePointFolder) {
  std::string export_path = WriteFile("plane1.osf", kGoodExport);
  try {
    ConvertExport(export_path, scratch + "/tesk3d", 300);
    FAIL() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code(), ErrorCode::PathNotFound);
    EXPECT_EQ(e.detail(),
              "Point folder not found: " + scratch +
                  "/tesk3d (it belongs to the planning program and is not created here)");
  }
  EXPECT_FALSE(FolderExists(scratch + "/tesk3d"));
}

TEST_F(PathDataTest, ConvertOnTheFixedPaths) {
  WriteFile(DrivePath(kExportPath), kGoodExport);
  // The point folder has to be there before the call, because ConvertExport does not create it.
  DrivePath(kAbcPath);
  // Without arguments the gap comes from the machine state. 2000 exceeds the longest step of 1500,
  // so no points are added and the path is just out and back, three records.
  m().MaxPointGap = 2000;
  ConvertExport();
  EXPECT_EQ(ReadFile(DrivePath(kAbc3Path)), Lines({{0, 0, 0}, {300, -1500, 400}, {0, 0, 0}}));
  EXPECT_EQ(ReadFile(DrivePath(kAbcPath)), " 0  0  270 \r\n 500 -1500  53.16 \r\n 0  0  270 \r\n");
}

}  // namespace
}  // namespace gm::test
