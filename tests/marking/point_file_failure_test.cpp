// A point file that cannot be run: nothing moves and the laser never comes on when the file is
// unfit before the run; a file that turns bad under a running path ends it as a stop does.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "core/machine_state.h"
#include "files/runtime_error.h"
#include "marking/marking_run.h"
#include "panel/commands/button_clicks.h"
#include "support/marking_fixture.h"

namespace gm::test {
namespace {

struct UnfitCase {
  const char* name;
  std::optional<std::string> content;  // none: no file at all
  std::string expected;
};

class UnfitPointFileTest : public MarkingTest, public ::testing::WithParamInterface<UnfitCase> {};

TEST_P(UnfitPointFileTest, MarkReportsItAndMovesNothing) {
  const UnfitCase& c = GetParam();
  if (c.content) WriteFile(PointFilePath(), *c.content);
  m().RotOffsetSteps = 5;
  Command6Click();
  EXPECT_EQ(toolkit->Caption(ControlId::Label7), c.expected);
  EXPECT_TRUE(toolkit->Visible(ControlId::Label7));
  EXPECT_EQ(MarkingRunProblem(), c.expected);
  EXPECT_EQ(Log(), "");  // no step, the laser never fired
  EXPECT_TRUE(station->marks().empty());
  EXPECT_EQ(m().OutputBits, 0);
}

const char* const kPrefix = "point file c:\\tesk3d\\abc.txt";

INSTANTIATE_TEST_SUITE_P(
    Table, UnfitPointFileTest,
    ::testing::Values(
        UnfitCase{"Missing", std::nullopt, std::string(kPrefix) + " not found - nothing marked"},
        UnfitCase{"Empty", "", std::string(kPrefix) + " is empty - nothing marked"},
        UnfitCase{"OnlyLineEnds", "\r\n\r\n", std::string(kPrefix) + " is empty - nothing marked"},
        UnfitCase{"TextItem", " 1  2  x \r\n",
                  std::string(kPrefix) + ": record 1 is not three numbers - nothing marked"},
        UnfitCase{"TwoNumbers", " 1  2 \r\n",
                  std::string(kPrefix) + ": record 1 is not three numbers - nothing marked"},
        UnfitCase{"BadLastRecord", " 1  2  3 \r\n 4  5  6 \r\n 7 ,8\r\n",
                  std::string(kPrefix) + ": record 3 is not three numbers - nothing marked"},
        UnfitCase{"OutOfRange", " 1  2  3 \r\n 4  1e999  6 \r\n",
                  std::string(kPrefix) + ": record 2 is not three numbers - nothing marked"}),
    [](const ::testing::TestParamInfo<UnfitCase>& named) { return named.param.name; });

TEST_F(MarkingTest, TrailingLineEndsAreNotARecord) {
  WriteFile(PointFilePath(), " 0  0  0 \r\n 0  4  0 \r\n\r\n");
  RunMarking();
  EXPECT_TRUE(MarkingRunProblem().empty());
  EXPECT_EQ(toolkit->History(ControlId::Label7).back(), "<hidden>");
  EXPECT_EQ(Log(), "L1H+H+H+H+L0H-H-H-H-");
}

TEST_F(MarkingTest, RecordTurningBadUnderTheRunEndsItAsAStop) {
  // More records than the reader takes in one gulp, all checked fit before the run starts;
  // once the laser is on, a record beyond the first gulp is overwritten.
  std::vector<std::array<double, 3>> records = {{0, 0, 0}};
  for (int i = 1; i < 7000; ++i) records.push_back({0, 8, 0});
  std::string path = WritePointFile(records);
  const long record_length = 11;  // " 0  8  0 " and CR LF
  ASSERT_EQ(std::filesystem::file_size(path), 7000u * record_length);
  bool overwritten = false;
  AddObserverHandle(AddYieldObserver([&](uint64_t) {
    if (overwritten) return;
    overwritten = true;
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    std::fseek(f, 6499 * record_length, SEEK_SET);  // record 6500
    std::fputs(" 0  x ", f);
    std::fclose(f);
  }));
  RunMarking();

  const std::string problem = std::string(kPrefix) + ": record 6500 is not three numbers";
  const std::string report = "Marking stopped, " + problem + " - LASER OFF";
  EXPECT_EQ(MarkingRunProblem(), report);
  EXPECT_EQ(toolkit->Caption(ControlId::Label7), report);
  EXPECT_TRUE(toolkit->Visible(ControlId::Label7));
  const auto& captions = Captions();
  ASSERT_GE(captions.size(), 5u);
  EXPECT_EQ(captions[captions.size() - 5], "Marking Interuppted ... LASER OFF ");
  EXPECT_EQ(captions[captions.size() - 4], "Marking Over ... LASER OFF");
  EXPECT_EQ(captions[captions.size() - 3], "Going to Initial Position");
  EXPECT_EQ(captions[captions.size() - 2], "Marking Interrupted - Stopped");
  EXPECT_FALSE(station->laser_firing());
  EXPECT_FALSE(toolkit->Visible(ControlId::Label6));
  // As after a stop: height stays at the last record reached.
  EXPECT_EQ(Pos(SimAxis::Height), 8);
  EXPECT_EQ(m().CurHeight, 8);
}

TEST_F(MarkingTest, AnyFailureWithTheLaserOnSwitchesItOff) {
  // A mark delay beyond the delay count's range, set while the path is being marked.
  WritePointFile({{0, 0, 0}, {0, 50, 0}});
  AddObserverHandle(AddYieldObserver([&](uint64_t) { m().MarkDelay = 3000000; }));
  try {
    RunMarking();
    FAIL() << "the counter overflow should have reached the caller";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code(), ErrorCode::Overflow);
  }
  EXPECT_FALSE(station->laser_firing());
  EXPECT_FALSE(toolkit->Visible(ControlId::Label6));
}

}  // namespace
}  // namespace gm::test
