// The operations named once: the table holds every name of each, and every handler's operation
// is journaled and traced as its entry says, from its first port call to its last.
#include "panel/commands/operation_scope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "commands/command_fixture.h"
#include "console/status_publication.h"
#include "core/machine_state.h"
#include "marking/run_journal.h"
#include "panel/commands/button_clicks.h"
#include "panel/commands/frame_resume.h"
#include "status/status_block.h"
#include "support/para_file.h"

namespace gm::test {
namespace {

TEST(OperationTableTest, EveryOperationHasItsNames) {
  const Activity activities[] = {Activity::Homing, Activity::Jogging, Activity::RotateAndMark,
                                 Activity::Marking, Activity::Framing};
  const JournalOperation journaled[] = {
      JournalOperation::Park,           JournalOperation::Home,          JournalOperation::Mark,
      JournalOperation::GetDataAndMark, JournalOperation::RotateAndMark, JournalOperation::Frame,
      JournalOperation::Resume};
  std::set<std::string> words, asked;
  for (const OperationEntry& e : OperationTable()) {
    SCOPED_TRACE(e.word);
    EXPECT_EQ(&EntryOf(e.operation), &e);
    const std::string word = e.word;
    EXPECT_TRUE(!word.empty() && word.find(' ') == std::string::npos) << "a trace line's word";
    EXPECT_TRUE(words.insert(word).second) << "two operations share a word";
    EXPECT_TRUE(asked.insert(e.asked).second) << "two operations share a refusal's word";
    EXPECT_STRNE(e.running, "");
    // The trace and the journal call an operation the same.
    if (e.journal) {
      EXPECT_EQ(word, JournalOperationName(*e.journal));
    }
    // An operation the journal does not keep cannot hold the machine from others.
    if (!e.journal) {
      EXPECT_FALSE(e.one_at_a_time);
    }
    if (e.activity) {
      const ActivityEntry& shown = EntryOfActivity(*e.activity);
      EXPECT_TRUE(shown.activity == *e.activity);
      EXPECT_NE(shown.status_flag, 0u);
      EXPECT_EQ(shown.status_flag & (shown.status_flag - 1), 0u) << "one bit";
      EXPECT_STRNE(shown.banner, "");
    } else {
      // Nothing published: the console could not show it, so it must be no one's to wait for.
      EXPECT_TRUE(e.journal && e.one_at_a_time) << "unseen and unjournaled";
    }
  }
  std::set<uint32_t> flags;
  std::set<std::string> banners;
  for (Activity a : activities) {
    const ActivityEntry& e = EntryOfActivity(a);
    ASSERT_TRUE(e.activity == a) << "activity " << static_cast<int>(a) << " has no entry";
    EXPECT_TRUE(std::any_of(OperationTable().begin(), OperationTable().end(),
                            [&](const OperationEntry& o) { return o.activity == a; }))
        << "no operation publishes activity " << static_cast<int>(a);
    EXPECT_NE(e.status_flag, 0u);
    EXPECT_EQ(e.status_flag & (e.status_flag - 1), 0u) << "one bit";
    flags.insert(e.status_flag);
    banners.insert(e.banner);
    // The banner word is the table's.
    ConsoleActivity running;
    running.running = {a};
    ConsoleInputs in;
    in.activity = &running;
    EXPECT_EQ(ConsoleStateNames(in).front(), e.banner);
  }
  EXPECT_EQ(ActivityTable().size(), std::size(activities)) << "an activity the test misses";
  EXPECT_EQ(flags.size(), std::size(activities)) << "two activities share a flag";
  EXPECT_EQ(banners.size(), std::size(activities)) << "two activities share a banner word";
  for (JournalOperation j : journaled)
    EXPECT_TRUE(std::any_of(OperationTable().begin(), OperationTable().end(),
                            [&](const OperationEntry& e) { return e.journal == j; }))
        << JournalOperationName(j) << " is no operation's";
}

class OperationScopeTest : public CommandTest {
 protected:
  // Homed, at the first record of a four-record path, so that every operation can run.
  void SetUp() override {
    CommandTest::SetUp();
    StartStatusPublication(station, false);
    ParkHomeAndStandAtTheStart();
    WriteFile(DrivePath("c:\\tavu\\ZintarJarvo\\plane1.osf"),
              "[Plane]\r\nSawing_line_00001=1 0 -0.5 \r\nSawing_line_00002=0 1 -0.5 \r\n"
              "Sawing_line_00003=-1 0 -0.5 \r\nSawing_line_00004=0 -1 -0.5 \r\n");
    WriteFile(DrivePath("c:\\tesk3d\\abc.txt"),
              " 1000 -500  0 \r\n 1000 -480  9 \r\n 1000 -500  18 \r\n 1000 -500  27 \r\n");
  }

  static std::vector<std::string> OperationLines(const std::vector<std::string>& trace) {
    std::vector<std::string> lines;
    for (const std::string& line : trace)
      if (line.rfind("operation ", 0) == 0) lines.push_back(line);
    return lines;
  }
  static size_t JournalRows() {
    std::string problem;
    return ReadJournalRuns(1000, &problem).size();
  }
};

TEST_F(OperationScopeTest, EachHandlerTracesAndJournalsItsOperation) {
  const struct {
    Operation operation;
    std::function<void()> start;
    bool yields;  // seen running by its flag at its first yield
  } cases[] = {
      {Operation::Park, [] { Command1Click(); }, false},
      {Operation::Home, [] { Command3Click(); }, true},
      {Operation::Mark, [] { Command6Click(); }, true},
      {Operation::GetDataAndMark, [] { Command2Click(); }, true},
      {Operation::RotateAndMark, [] { ForwardKeyToCommands('8'); }, true},
      {Operation::Frame, [] { FrameButtonClick(); }, true},
      // No run was stopped: refused, and still journaled and traced as a resume.
      {Operation::Resume, [] { ResumeButtonClick(); }, false},
      {Operation::Jog, [] { ForwardKeyToCommands('9'); }, false},
  };
  std::set<Operation> seen;
  bool published[kOperationCount] = {};  // outlives every yield observer set below
  for (const auto& c : cases) {
    const OperationEntry& e = EntryOf(c.operation);
    SCOPED_TRACE(e.word);
    seen.insert(c.operation);
    const size_t rows = JournalRows();
    StartCapture();
    bool& seen_running = published[static_cast<size_t>(c.operation)];
    const uint32_t flag = e.activity ? EntryOfActivity(*e.activity).status_flag : 0u;
    if (c.yields) AtYield(1, [&] { seen_running = PublishedBlock().record.flags & flag; });
    c.start();
    const std::vector<std::string> trace = TraceLines();
    // Every port call of the handler lies between its operation's two lines.
    ASSERT_GE(trace.size(), 2u);
    EXPECT_EQ(trace.front(), std::string("operation start ") + e.word);
    EXPECT_EQ(trace.back(), std::string("operation end ") + e.word);
    EXPECT_EQ(OperationLines(trace).size(), 2u);
    if (e.journal) {
      std::string problem;
      const std::vector<JournalRow> last = ReadJournalRuns(1, &problem);
      ASSERT_EQ(last.size(), 1u) << problem;
      EXPECT_EQ(last[0].operation, e.word);
      EXPECT_EQ(JournalRows(), rows + 1);
    } else {
      EXPECT_EQ(JournalRows(), rows);
    }
    if (c.yields) {
      EXPECT_TRUE(seen_running) << "not published as running";
    }
    StandAtTheStart();
  }
  EXPECT_EQ(seen.size(), kOperationCount) << "an operation without a case";
}

// A start refused while another runs leaves no trace of itself: no lines, no journal row.
TEST_F(OperationScopeTest, AStartRefusedInsideARunIsNeitherTracedNorJournaled) {
  const size_t rows = JournalRows();
  std::string caption;
  AtYield(2, [&] {
    Command3Click();
    caption = toolkit->Caption(ControlId::Label7);
  });
  StartCapture();
  Command6Click();
  EXPECT_EQ(caption, "Home refused: marking run in progress - Esc stops it");
  EXPECT_EQ(OperationLines(TraceLines()),
            (std::vector<std::string>{"operation start mark", "operation end mark"}));
  EXPECT_EQ(JournalRows(), rows + 1);
}

}  // namespace
}  // namespace gm::test
