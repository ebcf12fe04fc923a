// The sawing-line import: which items are entries, the point each gives, and abc1.txt byte for
// byte from a whole export.
#include <gtest/gtest.h>

#include "path_test_support.h"
#include "pathdata/sawing_line.h"
#include "platform/paths.h"
#include "platform/runtime_error.h"

namespace gm::test {
namespace {

struct EntryCase {
  const char* item;
  EntryKind kind;
  CartesianPoint point;  // when kind is Point
};

class EntryTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(EntryTest, ReadsTheItem) {
  const EntryCase& c = GetParam();
  SawingLineEntry entry = ReadSawingLineEntry(c.item);
  EXPECT_EQ(entry.kind, c.kind);
  if (c.kind != EntryKind::Point) return;
  EXPECT_EQ(entry.point.x, c.point.x);
  EXPECT_EQ(entry.point.y, c.point.y);
  EXPECT_EQ(entry.point.z, c.point.z);
}

constexpr EntryKind kPoint = EntryKind::Point;
constexpr EntryKind kSkip = EntryKind::NotAnEntry;

INSTANTIATE_TEST_SUITE_P(
    Items, EntryTest,
    ::testing::Values(
        // x = first, y = third, z = second; 62.5 rounds to the even 62.
        EntryCase{"Sawing_line_00001=0.25 -0.5 0.0625 7", kPoint, {250, 62, -500}},
        // A space in the first position is not a separator.
        EntryCase{"Sawing_line_00001= 1 2 3 4", kPoint, {1000, 3000, 2000}},
        // No space after the third number: the third value is 0.
        EntryCase{"Sawing_line_00001=1 2 3", kPoint, {1000, 0, 2000}},
        EntryCase{"Sawing_line_00001=1 2 3 ", kPoint, {1000, 3000, 2000}},
        EntryCase{"Sawing_line_=====x1.5 2.5 0.0005 ", kSkip, {}},
        EntryCase{"Sawing_line_abc?!=1.5 2.5 0.0005 ", kPoint, {1500, 0, 2500}},
        EntryCase{"Sawing_line_00001=-1.0005 2e-3 .0015 ", kPoint, {-1000, 2, 2}},
        // Each field is read up to the first character that cannot continue its number.
        EntryCase{"Sawing_line_00001=1.5mm x 3;4 ", kPoint, {1500, 3000, 0}},
        EntryCase{"Sawing_line_00001=1 2 3  ", kPoint, {1000, 3000, 2000}},
        EntryCase{"sawing_line_00001=1 2 3 ", kSkip, {}},
        EntryCase{"Sawing_line_1=1 2 3 ", kSkip, {}},
        EntryCase{"Sawing_line_000001=1 2 3 ", kSkip, {}},
        EntryCase{"Sawing_line_00001 =1 2 3 ", kSkip, {}},
        EntryCase{"Sawing=line_00001=1 2 3 ", kSkip, {}}, EntryCase{"", kSkip, {}},
        EntryCase{"1 2 3", kSkip, {}},
        EntryCase{"Sawing_line_00001=1 2", EntryKind::NoDefinedPoint, {}},
        EntryCase{"Sawing_line_00001= 1 2", EntryKind::NoDefinedPoint, {}},
        EntryCase{"Sawing_line_00001=123", EntryKind::NoDefinedPoint, {}},
        EntryCase{"Sawing_line_00001=", EntryKind::NoDefinedPoint, {}},
        EntryCase{"Sawing_line_00001=1  2 3 ", EntryKind::EmptyField, {}},
        EntryCase{"Sawing_line_00001=1 2  3 ", EntryKind::EmptyField, {}},
        EntryCase{"Sawing_line_00001=  1 2 3 ", EntryKind::EmptyField, {}},
        EntryCase{"Sawing_line_00001=1  2", EntryKind::EmptyField, {}},
        EntryCase{"Sawing_line_00001=1e999 2 3 ", EntryKind::OutOfRange, {}},
        EntryCase{"Sawing_line_00001=1 2 3000000 ", EntryKind::OutOfRange, {}}));

// Entries in export order whatever their numbers; other keys, a lower-case key, a blank line,
// a line of numbers and the number after a comma are skipped; a quoted entry is an entry.
const char kExport[] =
    "[Stone]\r\n"
    "Name=Brilliant 4, \"cut, round\"\r\n"
    "Sawing_line_00002=1 2 3 \r\n"
    "\r\n"
    "Sawing_line_00001=0.25 -0.5 0.0625 7,5\r\n"
    "sawing_line_00003=9 9 9 \r\n"
    "  \"Sawing_line_00004=4 5 6 \"\r\n"
    "1 2 3\n"
    "Sawing_line_00005=-1 0 .5 \r\n";

TEST_F(PathDataTest, ImportWritesTheEntriesInExportOrder) {
  std::string export_path = WriteFile("plane1.osf", kExport);
  SawingLineImport report;
  EXPECT_EQ(ImportSawingLine(export_path, In("abc1.txt"), &report), 4);
  EXPECT_EQ(ReadFile(In("abc1.txt")),
            Lines({{1000, 3000, 2000}, {250, 62, -500}, {4000, 6000, 5000}, {-1000, 500, 0}}));
  EXPECT_EQ(report.rejected, 0);
  EXPECT_EQ(FolderListing(), std::vector<std::string>{"abc1.txt"});
}

TEST_F(PathDataTest, EntriesThatGiveNoPointAreCountedWithTheirLine) {
  std::string export_path = WriteFile("plane1.osf",
                                      "Sawing_line_00001=1 2 3 \r\nSawing_line_00002=1  2 3 \r\n"
                                      "Sawing_line_00003=4 5\r\nSawing_line_00004=7 8 9 \r\n");
  WriteFile(In("abc1.txt"), "previous\r\n");
  SawingLineImport report;
  EXPECT_EQ(ImportSawingLine(export_path, In("abc1.txt"), &report), 2);
  EXPECT_EQ(ReadFile(In("abc1.txt")), Lines({{1000, 3000, 2000}, {7000, 9000, 8000}}));
  EXPECT_EQ(report.rejected, 2);
  EXPECT_EQ(report.first_rejected_line, 2);
  EXPECT_EQ(report.first_rejected_entry, "Sawing_line_00002=1  2 3 ");
  EXPECT_EQ(report.first_rejected_kind, EntryKind::EmptyField);

  // The pipeline's import refuses the whole export and keeps the previous file.
  WriteFile(In("abc1.txt"), "previous\r\n");
  try {
    ImportSawingLineChecked(export_path, In("abc1.txt"));
    FAIL() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code(), ErrorCode::TypeMismatch);
    EXPECT_EQ(e.detail(), "Planning export " + export_path +
                              ", line 2: sawing-line entry \"Sawing_line_00002=1  2 3 \" has two "
                              "adjacent spaces where a number should stand; write the three "
                              "numbers separated by single spaces (and 1 further entries are not "
                              "usable either); nothing imported");
  }
  EXPECT_EQ(ReadFile(In("abc1.txt")), "previous\r\n");
  EXPECT_EQ(FolderListing(), std::vector<std::string>{"abc1.txt"});
}

TEST_F(PathDataTest, ExportWithoutEntries) {
  std::string export_path = WriteFile("plane1.osf", "Name=x\r\nsawing_line_00001=1 2 3 \r\n");
  EXPECT_EQ(ImportSawingLine(export_path, In("abc1.txt")), 0);
  EXPECT_EQ(ReadFile(In("abc1.txt")), "");
  EXPECT_THROW(
      try { ImportSawingLineChecked(export_path, In("abc1.txt")); } catch (const RuntimeError& e) {
        EXPECT_EQ(e.code(), ErrorCode::InputPastEndOfFile);
        EXPECT_NE(e.detail().find("No sawing-line entry"), std::string::npos);
        throw;
      },
      RuntimeError);
}

TEST_F(PathDataTest, MissingExportIsNamed) {
  WriteFile(In("abc1.txt"), "previous\r\n");
  try {
    ImportSawingLine(scratch + "/none.osf", In("abc1.txt"));
    FAIL() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code(), ErrorCode::FileNotFound);
    EXPECT_EQ(e.detail(), "Planning export not found: " + scratch + "/none.osf");
  }
  EXPECT_EQ(ReadFile(In("abc1.txt")), "previous\r\n");
}

TEST_F(PathDataTest, FixedPaths) {
  WriteFile(DrivePath(kExportPath), "Sawing_line_00001=1 2 3 \r\n");
  DrivePath(kAbc1Path);
  ImportSawingLine();
  EXPECT_EQ(ReadFile(DrivePath(kAbc1Path)), Lines({{1000, 3000, 2000}}));
}

}  // namespace
}  // namespace gm::test
