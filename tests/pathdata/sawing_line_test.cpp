// The sawing-line import: which items are entries, the point each gives, and abc1.txt byte for
// byte from a whole export.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/paths.h"
#include "files/runtime_error.h"
#include "path_test_support.h"
#include "pathdata/point_files.h"
#include "pathdata/sawing_line.h"
#include "support/file_faults.h"

namespace gm::test {
namespace {

namespace fs = std::filesystem;

struct EntryCase {
  const char* item;
  EntryKind kind;
  CartesianPoint point;          // when kind is Point
  bool ends_the_export = false;  // no line end after it
};

class EntryTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(EntryTest, ReadsTheItem) {
  const EntryCase& c = GetParam();
  SawingLineEntry entry = ReadSawingLineEntry(c.item, c.ends_the_export);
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
        // Each field is a finite decimal number as a whole, or the entry gives no point.
        EntryCase{"Sawing_line_00001=1.5mm 2 3 ", EntryKind::NotANumber, {}},
        EntryCase{"Sawing_line_00001=NaN 2 3 ", EntryKind::NotANumber, {}},
        EntryCase{"Sawing_line_00001=1 Inf 3 ", EntryKind::NotANumber, {}},
        EntryCase{"Sawing_line_00001=1 2 0x10 ", EntryKind::NotANumber, {}},
        EntryCase{"Sawing_line_00001=1 2 3 abc", kPoint, {1000, 3000, 2000}},  // a fourth field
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
        EntryCase{"Sawing_line_00001=1e999 2 3 ", EntryKind::NotANumber, {}},
        EntryCase{"Sawing_line_00001=1 2 3000000 ", EntryKind::OutOfRange, {}},
        // The 32-bit range of a micron coordinate, both ends.
        EntryCase{"Sawing_line_00001=-2147483.648 0 2147483.647 ",
                  kPoint,
                  {-2147483648.0, 2147483647, 0}},
        EntryCase{"Sawing_line_00001=-2147483.649 0 0 ", EntryKind::OutOfRange, {}},
        // At the very end of the export: without the space after the third number it may have
        // lost digits; with it, or with a fourth field, it is whole.
        EntryCase{"Sawing_line_00001=1 2 3", EntryKind::CutShort, {}, true},
        EntryCase{"Sawing_line_00001=1 2 3 ", kPoint, {1000, 3000, 2000}, true},
        EntryCase{"Sawing_line_00001=1 2 3 4", kPoint, {1000, 3000, 2000}, true},
        EntryCase{"Sawing_line_00001=1 2", EntryKind::NoDefinedPoint, {}, true}));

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

// The export read as text items, and its end: each export gives its points, or the pipeline's
// import refuses it with the line and the entry, leaving abc1.txt as it was.
TEST_F(PathDataTest, ExportItemsAndAnEntryCutShort) {
  using Points = std::vector<std::vector<long>>;
  struct Case {
    const char* what;
    const char* content;
    Points points;        // when accepted
    const char* refusal;  // else what the refusal says after the export's path
    ErrorCode code = ErrorCode::TypeMismatch;
  };
  const std::string padded = "Sawing_line_00001=1 2 3 \r\n" + std::string(1 << 20, ' ');
  const Case cases[] = {
      {"a number before an entry makes one item of both",
       "12 Sawing_line_00001=1 2 3 4\r\nSawing_line_00002=7 8 9 \r\n", Points{{7000, 9000, 8000}},
       nullptr},
      {"a tab before an entry is part of it",
       "\tSawing_line_00001=1 2 3 \r\nSawing_line_00002=7 8 9 \r\n", Points{{7000, 9000, 8000}},
       nullptr},
      {"spaces before an entry are skipped", "   Sawing_line_00001=1 2 3 \r\n",
       Points{{1000, 3000, 2000}}, nullptr},
      {"the rest after a quoted entry is dropped",
       "\"Sawing_line_00001=4 5 6 \" Sawing_line_00002=1 2 3 ,5\r\n", Points{{4000, 6000, 5000}},
       nullptr},
      {"no space after the third number before a line end: 0", "Sawing_line_00001=1 2 3\r\n",
       Points{{1000, 0, 2000}}, nullptr},
      {"nor before a comma at the end", "Sawing_line_00001=1 2 3,", Points{{1000, 0, 2000}},
       nullptr},
      {"the last entry complete without a line end", "Sawing_line_00001=1 2 3 ",
       Points{{1000, 3000, 2000}}, nullptr},
      {"the last entry cut short", "Sawing_line_00001=1 2 3 \r\nSawing_line_00002=4 5 6", Points{},
       ", line 2: sawing-line entry \"Sawing_line_00002=4 5 6\" is cut short: the export ends in "
       "it, without a line end and without the space after its third number; nothing imported"},
      {"cut short in its quotes", "\"Sawing_line_00001=4 5 6", Points{},
       ", line 1: sawing-line entry \"Sawing_line_00001=4 5 6\" is cut short"},
      // A field read by its leading number would give a point the planning program never made
      // (0 for NaN, a spike to the stone's centre).
      {"NaN", "Sawing_line_00001=1 2 3 \r\nSawing_line_00002=NaN 2 3 \r\n", Points{},
       ", line 2: sawing-line entry \"Sawing_line_00002=NaN 2 3 \" holds 'NaN' where a number "
       "should stand: not a finite decimal number; nothing imported"},
      {"hexadecimal", "Sawing_line_00001=1 0x10 3 \r\n", Points{},
       ", line 1: sawing-line entry \"Sawing_line_00001=1 0x10 3 \" holds '0x10' where"},
      {"a number beyond a coordinate", "Sawing_line_00001=1 2 3000000 \r\n", Points{},
       ", line 1: sawing-line entry \"Sawing_line_00001=1 2 3000000 \" holds '3000000', a number "
       "too large for a coordinate; nothing imported"},
      {"signs, points and exponents are numbers", "Sawing_line_00001=+1.5 -.5 2e-3 \r\n",
       Points{{1500, 2, -500}}, nullptr},
      {"blanks to the end of the file", padded.c_str(), Points{},
       ", line 2: the file ends in blanks where an item should begin; nothing imported",
       ErrorCode::InputPastEndOfFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string export_path = WriteFile("plane1.osf", c.content);
    WriteFile(In("abc1.txt"), "previous\r\n");
    try {
      long points = ImportSawingLineChecked(export_path, In("abc1.txt"));
      EXPECT_EQ(c.refusal, nullptr) << "accepted";
      EXPECT_EQ(points, static_cast<long>(c.points.size()));
      EXPECT_EQ(ReadFile(In("abc1.txt")), Lines(c.points));
    } catch (const RuntimeError& e) {
      ASSERT_NE(c.refusal, nullptr) << e.detail();
      EXPECT_EQ(e.code(), c.code);
      EXPECT_EQ(e.detail().rfind("Planning export " + export_path + c.refusal, 0), 0u)
          << e.detail();
      EXPECT_EQ(ReadFile(In("abc1.txt")), "previous\r\n");
    }
  }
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

// The export and the point files that cannot be read say which file and why, in the words the
// status line shows; a named pipe is refused, not waited on.
TEST_F(PathDataTest, FilesThatCannotBeReadAreNamedWithTheReason) {
  HangGuard guard;
  struct Reading {
    const char* what;  // as the message names the file
    void (*read)(const std::string& path, const std::string& out);
  };
  const Reading readings[] = {
      {"Planning export",
       [](const std::string& path, const std::string& out) { ImportSawingLine(path, out); }},
      {"Point file",
       [](const std::string& path, const std::string& out) { DensifyPath(path, out, 100); }},
  };
  for (const Reading& r : readings) {
    for (SpecialFile kind : kSpecialFiles) {
      if (kind == SpecialFile::Folder) continue;  // said as "is a folder, not a file" already
      fs::remove_all(scratch + "/input");
      const std::string name = MakeSpecialFile(scratch + "/input", kind);
      SCOPED_TRACE(std::string(r.what) + ", " + name);
      try {
        r.read(scratch + "/input", In("out.txt"));
        ADD_FAILURE() << "read";
      } catch (const RuntimeError& e) {
        EXPECT_EQ(e.detail(), std::string(r.what) + " " + scratch + "/input is " + name +
                                  ", not a regular file");
      }
    }
    fs::remove_all(scratch + "/input");
    const std::string path = WriteFile("input", "Sawing_line_00001=1 2 3 \r\n");
    ::chmod(path.c_str(), 0);
    ::chmod(scratch.c_str(), 0755);  // nobody reaches the file, not its contents
    const std::string out = WriteFile("anyone/.keep", "");
    ::chmod(ParentFolder(out).c_str(), 0777);
    SCOPED_TRACE(std::string(r.what) + " unreadable");
    AsUnprivilegedUser user;
    ASSERT_TRUE(user.unprivileged()) << "cannot give up root";
    try {
      r.read(path, scratch + "/anyone/out.txt");
      ADD_FAILURE() << "read";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.detail(),
                std::string(r.what) + " " + path + " cannot be read: Permission denied");
    }
  }
  EXPECT_TRUE(FolderListing().empty());
}

TEST_F(PathDataTest, FixedPaths) {
  WriteFile(DrivePath(kExportPath), "Sawing_line_00001=1 2 3 \r\n");
  DrivePath(kAbc1Path);
  ImportSawingLine();
  EXPECT_EQ(ReadFile(DrivePath(kAbc1Path)), Lines({{1000, 3000, 2000}}));
}

}  // namespace
}  // namespace gm::test
