// DensifyPath and ConvertToPolar: byte-exact point files for the path's edge cases, and the
// failures that must leave the previous output file as it was.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/loose.h"
#include "files/paths.h"
#include "files/runtime_error.h"
#include "path_test_support.h"
#include "pathdata/point_files.h"

namespace gm::test {
namespace {

using Records = std::vector<std::vector<long>>;

struct DensifyCase {
  // Becomes part of the GoogleTest test name, so it must be unique in the suite and hold only
  // letters, digits and underscores.
  const char* name;
  Records path;
  Loose max_point_gap;
  // Includes the way back to the first point, which DensifyPath adds itself; path is given without
  // it.
  Records expected;
};

class DensifyTest : public PathDataTest, public ::testing::WithParamInterface<DensifyCase> {};

TEST_P(DensifyTest, WritesThePathWithInsertedPointsAndClosesTheLoop) {
  const DensifyCase& c = GetParam();
  WriteFile(In("abc1.txt"), Lines(c.path));
  DensifyPath(In("abc1.txt"), In("abc3.txt"), c.max_point_gap);
  EXPECT_EQ(ReadFile(In("abc3.txt")), Lines(c.expected));
  // Only input and output may be in the folder, so a temporary file left behind fails the test
  // too.
  EXPECT_EQ(FolderListing(), (std::vector<std::string>{"abc1.txt", "abc3.txt"}));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, DensifyTest,
    ::testing::Values(
        DensifyCase{"OnePointTwice", {{7, 8, 9}}, 100, {{7, 8, 9}, {7, 8, 9}}},
        DensifyCase{"ThirdsRounded",
                    {{0, 0, 0}, {250, 0, 100}},
                    100,
                    {{0, 0, 0},
                     {83, 0, 33},
                     {167, 0, 67},
                     {250, 0, 100},
                     {167, 0, 67},
                     {83, 0, 33},
                     {0, 0, 0}}},
        // 2.5 rounds to the even 2 on the way out and on the way back.
        DensifyCase{"HalvesToEven",
                    {{0, 0, 0}, {5, 0, 0}},
                    1,
                    {{0, 0, 0},
                     {1, 0, 0},
                     {2, 0, 0},
                     {2, 0, 0},
                     {3, 0, 0},
                     {4, 0, 0},
                     {5, 0, 0},
                     {4, 0, 0},
                     {3, 0, 0},
                     {2, 0, 0},
                     {2, 0, 0},
                     {1, 0, 0},
                     {0, 0, 0}}},
        // The gap is the largest single difference: 100, not 173, and not more than 100.
        DensifyCase{"GapEqualInsertsNothing",
                    {{0, 0, 0}, {100, 100, 100}},
                    100,
                    {{0, 0, 0}, {100, 100, 100}, {0, 0, 0}}},
        DensifyCase{"HeightGapCounts",
                    {{0, 0, 0}, {0, -300, 0}},
                    150,
                    {{0, 0, 0},
                     {0, -100, 0},
                     {0, -200, 0},
                     {0, -300, 0},
                     {0, -200, 0},
                     {0, -100, 0},
                     {0, 0, 0}}},
        DensifyCase{"NegativeGapInsertsNothing",
                    {{0, 0, 0}, {250, 0, 0}},
                    -1,
                    {{0, 0, 0}, {250, 0, 0}, {0, 0, 0}}},
        // Only the closing segment is long.
        DensifyCase{"ClosingSegment",
                    {{0, 0, 0}, {50, 0, 0}, {150, 0, 0}},
                    100,
                    {{0, 0, 0}, {50, 0, 0}, {150, 0, 0}, {75, 0, 0}, {0, 0, 0}}},
        // An absent MaxPointGap (empty, 0) is harmless while no gap exceeds it.
        DensifyCase{"EmptyGapSamePoint",
                    {{4, 4, 4}, {4, 4, 4}},
                    Loose(),
                    {{4, 4, 4}, {4, 4, 4}, {4, 4, 4}}}),
    [](const auto& named) { return std::string(named.param.name); });

TEST_F(PathDataTest, GapOfTwoAndAHalfCountsAsTwo) {
  WriteFile(In("abc1.txt"), Lines({{0, 0, 0}, {250, 0, 0}}));
  DensifyPath(In("abc1.txt"), In("abc3.txt"), 2.5);
  std::string text = ReadFile(In("abc3.txt"));
  // 250 \ 2 = 125 points each way, plus the two points and the repeated first one.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 + 125 + 125 + 1);
  // A record of three one-digit numbers takes 11 characters (blank, digit, blank three times, then
  // CR LF), so 22 characters are the first two records.
  EXPECT_EQ(text.substr(0, 22), Lines({{0, 0, 0}, {2, 0, 0}}));  // 250 / 126 = 1.98
}

TEST_F(PathDataTest, PointsReadAreCopiedUnchanged) {
  // Fractions, zone padding, commas and bare LF line ends are all read; values are not rounded.
  WriteFile(In("abc1.txt"), " 1.5          -2.25          .5 \n3,4,5\r\n");
  // No difference reaches 1000, so only the two records and the repeated first one are written.
  // The layout is still normalised: a minus takes the place of the leading blank, and .5 has no
  // zero before its point.
  DensifyPath(In("abc1.txt"), In("abc3.txt"), 1000);
  EXPECT_EQ(ReadFile(In("abc3.txt")), " 1.5 -2.25  .5 \r\n 3  4  5 \r\n 1.5 -2.25  .5 \r\n");
}

struct PolarCase {
  long x, y, z;
  // The expected record without its line end, which the test adds.
  const char* line;
};

class PolarTest : public PathDataTest, public ::testing::WithParamInterface<PolarCase> {};

TEST_P(PolarTest, WritesRadiusHeightAndAngle) {
  const PolarCase& c = GetParam();
  WriteFile(In("abc3.txt"), Lines({{c.x, c.y, c.z}}));
  ConvertToPolar(In("abc3.txt"), In("abc.txt"));
  EXPECT_EQ(ReadFile(In("abc.txt")), std::string(c.line) + "\r\n");
}

// The radius is the root of x² + z², y passes through as the height, and the angle runs from +x
// towards +z over the full turn. The expected angles fit pi taken as 3.14: atan(400/300) = 0.9273,
// times 180 / 3.14, is 53.16, where exact pi gives 53.13. The other quadrants follow as 180 -
// 53.16, 180 + 53.16 and 360 - 53.16. With x = 0 the angle is 90 for positive z and otherwise 270,
// the axis itself included.
INSTANTIATE_TEST_SUITE_P(
    Quadrants, PolarTest,
    ::testing::Values(
        PolarCase{300, 0, 400, " 500  0  53.16 "}, PolarCase{-300, 0, 400, " 500  0  126.84 "},
        PolarCase{300, 0, -400, " 500  0  306.84 "}, PolarCase{-300, 0, -400, " 500  0  233.16 "},
        PolarCase{0, 0, 5, " 5  0  90 "}, PolarCase{0, 0, -5, " 5  0  270 "},
        PolarCase{0, 0, 0, " 0  0  270 "}, PolarCase{1, 0, 1, " 1.41  0  45.02 "},
        PolarCase{-1, 0, -1, " 1.41  0  225.02 "}, PolarCase{1, 0, -1, " 1.41  0  314.98 "},
        PolarCase{-1, 0, 0, " 1  0  180 "}, PolarCase{250, -1500, 0, " 250 -1500  0 "}));

TEST_F(PathDataTest, OnePointPathGivesTheSameRecordTwice) {
  WriteFile(In("abc1.txt"), Lines({{7, 8, 9}}));
  DensifyPath(In("abc1.txt"), In("abc3.txt"), 100);
  ConvertToPolar(In("abc3.txt"), In("abc.txt"));
  EXPECT_EQ(ReadFile(In("abc.txt")), " 11.4  8  52.15 \r\n 11.4  8  52.15 \r\n");
}

TEST_F(PathDataTest, FixedPathsUseMaxPointGapOfTheMachine) {
  WriteFile(DrivePath(kAbc1Path), Lines({{0, 0, 0}, {300, 0, 400}}));
  m().MaxPointGap = 300;
  DensifyPath();
  // Reads the abc3.txt that DensifyPath has just written, so the order of the two calls matters.
  ConvertToPolar();
  EXPECT_EQ(ReadFile(DrivePath(kAbc3Path)),
            Lines({{0, 0, 0}, {150, 0, 200}, {300, 0, 400}, {150, 0, 200}, {0, 0, 0}}));
  EXPECT_EQ(ReadFile(DrivePath(kAbcPath)),
            " 0  0  270 \r\n 250  0  53.16 \r\n 500  0  53.16 \r\n 250  0  53.16 \r\n"
            " 0  0  270 \r\n");
}

// A failing conversion raises a report naming the file and record, and leaves the output as it
// was: no half-made file takes its place, no leftover beside it.
struct FailureCase {
  const char* name;
  const char* abc1;  // nullptr: no such file
  Loose max_point_gap;
  ErrorCode code;
  // Only a part of the message, as the full text also holds the scratch path, which the test
  // checks separately.
  const char* detail_part;
};

class DensifyFailureTest : public PathDataTest,
                           public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DensifyFailureTest, ReportsAndKeepsThePreviousOutput) {
  const FailureCase& c = GetParam();
  if (c.abc1) WriteFile(In("abc1.txt"), c.abc1);
  // Known old content, so that a truncated or partly written output shows up in the comparison
  // below.
  WriteFile(In("abc3.txt"), "previous\r\n");
  try {
    DensifyPath(In("abc1.txt"), In("abc3.txt"), c.max_point_gap);
    FAIL() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code(), c.code);
    EXPECT_NE(e.detail().find(c.detail_part), std::string::npos) << e.detail();
    EXPECT_NE(e.detail().find(In("abc1.txt")), std::string::npos) << e.detail();
  }
  EXPECT_EQ(ReadFile(In("abc3.txt")), "previous\r\n");
  std::vector<std::string> expected{"abc3.txt"};
  // FolderListing is sorted, so abc1.txt has to stand before abc3.txt.
  if (c.abc1) expected.insert(expected.begin(), "abc1.txt");
  EXPECT_EQ(FolderListing(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, DensifyFailureTest,
    ::testing::Values(
        FailureCase{"Missing", nullptr, 100, ErrorCode::FileNotFound, "Point file not found: "},
        FailureCase{"Empty", "", 100, ErrorCode::InputPastEndOfFile, "holds no point"},
        FailureCase{"ShortLastRecord", " 1  2  3 \r\n 4  5 \r\n", 100,
                    ErrorCode::InputPastEndOfFile, "record 2 (line 2): fewer than three numbers"},
        FailureCase{"NotANumber", " 1  2  3 \r\n 4 x 6 \r\n", 100, ErrorCode::TypeMismatch,
                    "record 2 (line 2): \"x 6 \" is not a number"},
        FailureCase{"GapRoundsToZero", " 0  0  0 \r\n 0  0  250 \r\n", 0.4,
                    ErrorCode::DivisionByZero, "records 1 and 2"},
        FailureCase{"AbsentGap", " 0  0  0 \r\n 0  0  250 \r\n", Loose(), ErrorCode::DivisionByZero,
                    "MaxPointGap (empty) rounds to 0"},
        // Gap 0 still exceeds -0.4, which rounds to 0.
        FailureCase{"SmallNegativeGap", " 1  1  1 \r\n", -0.4, ErrorCode::DivisionByZero,
                    "records 1 and 1"},
        // 2e9 points at a gap of 1: refused before anything of that segment is written.
        FailureCase{"PathWithoutEnd", " 0  0  0 \r\n 2000000000  0  0 \r\n", 1, ErrorCode::Overflow,
                    "asks for 2000000000 inserted points at MaxPointGap 1"},
        FailureCase{"GapNotANumber", " 1  1  1 \r\n", Loose::Text("ten"), ErrorCode::TypeMismatch,
                    "MaxPointGap (parameter 14, the largest point gap) is not a number: \"ten\""}),
    [](const auto& named) { return std::string(named.param.name); });

struct PolarFailure {
  const char* abc3;
  ErrorCode code;
  const char* detail_part;
};

class PolarFailureTest : public PathDataTest, public ::testing::WithParamInterface<PolarFailure> {};

TEST_P(PolarFailureTest, ReportsAndKeepsThePreviousOutput) {
  WriteFile(In("abc3.txt"), GetParam().abc3);
  WriteFile(In("abc.txt"), "previous\r\n");
  try {
    ConvertToPolar(In("abc3.txt"), In("abc.txt"));
    FAIL() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code(), GetParam().code);
    EXPECT_NE(e.detail().find(GetParam().detail_part), std::string::npos) << e.detail();
  }
  EXPECT_EQ(ReadFile(In("abc.txt")), "previous\r\n");
  EXPECT_EQ(FolderListing(), (std::vector<std::string>{"abc.txt", "abc3.txt"}));
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, PolarFailureTest,
    ::testing::Values(
        PolarFailure{" 1  2 \r\n", ErrorCode::InputPastEndOfFile, "record 1 (line 1)"},
        PolarFailure{"\r\n  \r\n", ErrorCode::InputPastEndOfFile, "holds no point"},
        // Squaring overflows: no "INF" radius reaches the marking run.
        PolarFailure{" 1  1  1 \r\n 11e192 111  1 \r\n", ErrorCode::Overflow,
                     "record 2: the point (1.1E+193, 111, 1) lies too far from the axis"}));

// Blank lines at the end differ from a record begun and not finished, which is an error. Here one
// point is read and closed onto itself.
TEST_F(PathDataTest, BlankLinesAfterTheLastRecordAreNoRecord) {
  WriteFile(In("abc1.txt"), " 1  2  3 \r\n\r\n   \r\n");
  DensifyPath(In("abc1.txt"), In("abc3.txt"), 100);
  EXPECT_EQ(ReadFile(In("abc3.txt")), Lines({{1, 2, 3}, {1, 2, 3}}));
}

TEST_F(PathDataTest, MissingOutputFolderIsReported) {
  WriteFile(In("abc1.txt"), Lines({{1, 2, 3}}));
  try {
    // The input is valid, so the error can only come from the output side, and it must name the
    // folder rather than the file.
    DensifyPath(In("abc1.txt"), folder + "/gone/abc3.txt", 100);
    FAIL() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code(), ErrorCode::PathNotFound);
    EXPECT_NE(e.detail().find("Folder not found: " + folder + "/gone"), std::string::npos)
        << e.detail();
  }
}

}  // namespace
}  // namespace gm::test
