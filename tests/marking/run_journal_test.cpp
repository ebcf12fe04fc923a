// The run journal's file: fields quoted as RFC 4180 has them and read back as written, a start
// without an end closed at the next start, the runs joined for the console, the export's stone.
#include <string>
#include <vector>

#include "marking/run_journal.h"
#include "platform/paths.h"
#include "support/marking_fixture.h"

namespace gm::test {
namespace {

using RunJournalTest = MarkingTest;

TEST_F(RunJournalTest, QuotesWhatNeedsItAndReadsItBack) {
  const std::string stone = "ZJ-7, \"the big one\"";
  const long run = JournalStarted(JournalOperation::GetDataAndMark, stone, "c:\\tesk3d\\abc.txt");
  ASSERT_EQ(run, 1);
  JournalRow end;
  end.records = "161";
  end.result = "refused: point file c:\\tesk3d\\abc.txt: record 3 height 9 um lies, far";
  JournalEnded(run, end);

  const std::string text = ReadFile(ProgramFile(kJournalFileName));
  EXPECT_EQ(text.substr(0, text.find("\r\n")),
            "run,started,ended,operation,stone,point file,records,result,laser on s,"
            "largest deviation um");
  EXPECT_NE(text.find(",get data and mark,\"ZJ-7, \"\"the big one\"\"\",c:\\tesk3d\\abc.txt,"),
            std::string::npos)
      << text;
  std::string problem;
  const std::vector<JournalRow> runs = ReadJournalRuns(10, &problem);
  ASSERT_EQ(runs.size(), 1u) << problem;
  EXPECT_EQ(runs[0].stone, stone);
  EXPECT_EQ(runs[0].result, end.result);
  EXPECT_EQ(runs[0].records, "161");
  EXPECT_FALSE(runs[0].ended.empty());
}

TEST_F(RunJournalTest, AStartWithoutAnEndIsClosedAtTheNextStart) {
  JournalEnded(JournalStarted(JournalOperation::Home),
               JournalRow{0, "", "", "", "", "", "", "completed", "", ""});
  JournalStarted(JournalOperation::Mark, "", "c:\\tesk3d\\abc.txt");  // killed here
  ResetJournalState();                                                // the next process
  JournalAbnormalEnds();
  JournalAbnormalEnds();  // once only
  std::string problem;
  const std::vector<JournalRow> runs = ReadJournalRuns(10, &problem);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1].operation, "mark");
  EXPECT_EQ(runs[1].result, "abnormal end found at the next start");
  EXPECT_EQ(ReadJournalLines(ProgramFile(kJournalFileName), &problem).size(), 5u);
  // The next run takes the next number; the last runs alone when asked for fewer.
  EXPECT_EQ(JournalStarted(JournalOperation::Park), 3);
  EXPECT_EQ(ReadJournalRuns(1, &problem).front().operation, "park");
}

TEST_F(RunJournalTest, StoneIdOfTheExport) {
  const std::string path =
      WriteFile("plane1.osf", "[TavuExport]\r\nStone_name=ZintarJarvo\r\nStone_id=ZJ-0042 \r\n");
  EXPECT_EQ(ExportStoneId(path), "ZJ-0042");
  EXPECT_EQ(ExportStoneId(WriteFile("other.osf", "[TavuExport]\r\nStone_name=x\r\n")), "");
}

}  // namespace
}  // namespace gm::test
