// The run journal's file: one row per operation, each linked by its checksum to the line before;
// the chain finds an edited, removed or inserted row; a torn last row set aside, a version 1 file
// kept apart, an operation killed on the way closed at the next start; a resume linked to the run
// it takes up, the stone carried from the export to the runs of its point file.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/sha256.h"
#include "files/paths.h"
#include "marking/run_journal.h"
#include "support/marking_fixture.h"

namespace gm::test {
namespace {

// Each helper reads the journal from disk again on every call, so the tests judge the bytes in the
// file and not what the journal code holds in memory.
class RunJournalTest : public MarkingTest {
 protected:
  std::string Journal() { return ProgramFile(kJournalFileName); }
  // The lines of the journal, each with its CR LF.
  std::vector<std::string> Lines() {
    // Cuts the text at each CR LF and leaves the CR LF on its line, because a row's checksum
    // covers the line before it with its line end. A last piece without CR LF is kept as it
    // stands: "a\r\nbc" gives "a\r\n" and "bc".
    std::vector<std::string> lines;
    const std::string text = ReadFile(Journal());
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find("\r\n", at);
      lines.push_back(text.substr(at, end == std::string::npos ? end : end + 2 - at));
      if (end == std::string::npos) break;
      at = end + 2;
    }
    return lines;
  }
  // Index 0 is the header, so while each run has one row, the index is also the run number. A line
  // that is not there throws from at() instead of reading past the end.
  JournalRow Row(size_t line) { return JournalRowOf(SplitJournalLine(Lines().at(line))); }
  // Starts an operation and ends it at once. Returns what JournalEnded gives: the run's number, or
  // 0 when the journal could not be written.
  long Op(JournalOperation operation, const std::string& result, const std::string& records = "",
          const std::string& point_file = "") {
    JournalRow end;
    end.result = result;
    end.records = records;
    return JournalEnded(JournalStarted(operation, "", point_file), end);
  }
  // The folders come first because a file stream does not create them. Binary mode keeps the
  // body's CR LF as given, and the unnamed stream closes at the end of its statement, so the
  // export is complete on return.
  void WriteExport(const std::string& body) {
    const std::string path = DrivePath(kExportPath);
    std::filesystem::create_directories(ParentFolder(path));
    std::ofstream(path, std::ios::binary) << body;
  }
};

TEST_F(RunJournalTest, OneRowPerOperationEachLinkedToTheLineBefore) {
  // The comma and the quotes in the id are there to make the row need CSV quoting.
  WriteExport("[TavuExport]\r\nStone_id=ZJ-7, \"the big one\"\r\n");
  SetJournalIdentity("bench-3", "Ana", "0.1.0");
  EXPECT_EQ(Op(JournalOperation::Home, "completed"), 1);
  // Left open for now, so that the listing below can show a run that has no result yet; its row
  // joins the file only when JournalEnded is called.
  const long run = JournalStarted(JournalOperation::GetDataAndMark, "", kAbcPath);
  std::string problem;
  EXPECT_EQ(ReadJournalRuns(10, &problem).back().operation, "get_data_and_mark");  // running
  JournalRow end;
  end.records = "161";
  end.result = "stopped at record 12";
  end.laser_on_s = "1.500";
  EXPECT_EQ(JournalEnded(run, end), 2);

  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], JournalHeaderLine());
  // The CR LF is taken off before the split, so that it does not end up in the last field.
  EXPECT_EQ(SplitJournalLine(lines[0].substr(0, lines[0].size() - 2)).size(), kJournalColumnCount);
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> f = SplitJournalLine(lines[i].substr(0, lines[i].size() - 2));
    ASSERT_EQ(f.size(), kJournalColumnCount) << lines[i];
    // The first field is the journal's format version and the second the run number, so this one
    // stays 2 from row to row.
    EXPECT_EQ(f[0], "2");
    // The first row has no row before it and links to the header, which puts the header under the
    // chain too.
    EXPECT_EQ(JournalRowOf(f).prev_sha256, Sha256Hex(lines[i - 1])) << i;
  }
  const JournalRow row = Row(2);
  EXPECT_EQ(row.run, 2);
  EXPECT_EQ(row.operation, "get_data_and_mark");
  EXPECT_EQ(row.result, "stopped");
  // The caller's text ended at "record 12"; the " of 161" is added from the records field.
  EXPECT_EQ(row.result_detail, "stopped at record 12 of 161");
  EXPECT_EQ(row.stone, "ZJ-7, \"the big one\"");  // quoted in the file, read back whole
  EXPECT_EQ(row.station, "bench-3");
  EXPECT_EQ(row.operator_name, "Ana");
  EXPECT_EQ(row.program_version, "0.1.0");
  EXPECT_EQ(row.export_path, std::filesystem::absolute(DrivePath(kExportPath)).lexically_normal());
  EXPECT_EQ(row.export_sha256, Sha256Hex(ReadFile(DrivePath(kExportPath))));
  EXPECT_EQ(row.laser_on_s, "1.500");
  EXPECT_EQ(row.segment_rounding, "carried");
  // A time such as 2027-01-04T20:30:00Z has 20 characters. With a fixed width and the largest unit
  // first, comparing two of them as text, as done below, also compares them as times.
  EXPECT_EQ(row.started.size(), 20u);
  EXPECT_EQ(row.started.back(), 'Z');
  EXPECT_GE(row.ended, row.started);
  EXPECT_TRUE(CheckJournalFile(Journal()).whole);
  // The file of open runs exists only while some operation has started and not ended.
  EXPECT_FALSE(std::filesystem::exists(JournalOpenRunsPath(Journal())));
}

TEST_F(RunJournalTest, TheCallersResultTextsAsWordAndDetail) {
  struct Case {
    const char *text, *records, *word, *detail;
  };
  // A reason after a colon or after "stopped" becomes the detail without the leading word, but a
  // text with a record number is kept whole and completed with the total: 12 with 340 records
  // gives "12 of 340". A total already there is not added twice, and without a record number the
  // count goes unused, as with "during the return" and 5. In the signal text the word comes from
  // inside the parentheses.
  const Case cases[] = {
      {"completed", "", "completed", ""},
      {"stopped at record 12", "340", "stopped", "stopped at record 12 of 340"},
      {"stopped at record 12 of 340", "340", "stopped", "stopped at record 12 of 340"},
      {"stopped during positioning", "", "stopped", "during positioning"},
      {"stopped during the return", "5", "stopped", "during the return"},
      {"stopped: the guard ended", "", "stopped", "the guard ended"},
      {"stopped", "", "stopped", ""},
      {"refused: Position uncertain, Home first", "", "refused", "Position uncertain, Home first"},
      {"failed: ended by an error", "", "failed", "ended by an error"},
      {"ended by signal 15 (stopped at record 3)", "9", "stopped",
       "ended by signal 15 (stopped at record 3 of 9)"},
  };
  for (const Case& c : cases) {
    std::string word, detail;
    SplitJournalResult(c.text, c.records, &word, &detail);
    EXPECT_EQ(word, c.word) << c.text;
    EXPECT_EQ(detail, c.detail) << c.text;
  }
}

TEST_F(RunJournalTest, TheChainFindsAnEditedRemovedOrInsertedRow) {
  for (int i = 0; i < 6; ++i) Op(JournalOperation::Park, "completed");
  const std::vector<std::string> good = Lines();  // header and runs 1 to 6 on lines 2 to 7
  ASSERT_TRUE(CheckJournalFile(Journal()).whole);
  // Takes the line by value, so the good rows stay as they are for the other cases. Only the first
  // match is replaced, and a text that does not occur makes replace throw, so a case cannot pass
  // by changing nothing.
  auto edited = [](std::string line, const std::string& from, const std::string& to) {
    return line.replace(line.find(from), from.size(), to);
  };
  // A row forged to follow run 2: the right number and link, inserted before run 3.
  JournalRow forged = JournalRowOf(SplitJournalLine(good[3].substr(0, good[3].size() - 2)));
  // Only the result changes; run number 3 and the checksum of run 2's line stay, so the forged row
  // itself links correctly. It is the real run 3 after it that no longer links to the line before.
  forged.result = "refused";
  const std::string forged_line = JournalLine(forged);
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    size_t line;       // the first line at fault
    const char* says;  // in the problem
  };
  const std::vector<Case> cases = {
      {"a row's result edited",
       {good[0], good[1], edited(good[2], "completed", "stopped"), good[3], good[4], good[5],
        good[6]},
       3,
       "(run 2) was changed"},
      {"a row's run number edited",
       {good[0], good[1], edited(good[2], "2,2,", "2,7,"), good[3], good[4], good[5], good[6]},
       3,
       "(run 7) was changed"},
      {"the header edited",
       {edited(good[0], "operator", "operatr"), good[1], good[2], good[3], good[4], good[5],
        good[6]},
       1,
       "the header"},
      {"a row removed",
       {good[0], good[1], good[3], good[4], good[5], good[6]},
       3,
       "run 2 was removed before it"},
      {"two rows removed",
       {good[0], good[1], good[4], good[5], good[6]},
       3,
       "runs 2 to 3 were removed before it"},
      {"a row inserted",
       {good[0], good[1], good[2], forged_line, good[3], good[4], good[5], good[6]},
       4,
       "was inserted"},
      {"a row copied again",
       {good[0], good[1], good[2], good[3], good[3], good[4], good[5], good[6]},
       5,
       "was inserted"},
      {"two rows swapped",
       {good[0], good[1], good[3], good[2], good[4], good[5], good[6]},
       3,
       "(run 3) was inserted"},
      {"a row saved with LF only",
       {good[0], good[1], edited(good[2], "\r\n", "\n"), good[3]},
       3,
       "CR LF"},
      {"the last row cut short",
       {good[0], good[1], good[2], good[3].substr(0, 40)},
       4,
       "cut short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes;
    for (const std::string& line : c.lines) bytes += line;
    const std::string path = WriteFile("changed.csv", bytes);
    const JournalCheck check = CheckJournalFile(path);
    EXPECT_FALSE(check.whole);
    EXPECT_EQ(check.line, c.line) << check.problem;
    EXPECT_NE(check.problem.find(c.says), std::string::npos) << check.problem;
  }
}

TEST_F(RunJournalTest, ATornLastRowIsSetAsideAndTheChainGoesOn) {
  Op(JournalOperation::Home, "completed");
  Op(JournalOperation::Park, "completed");
  const std::string whole = ReadFile(Journal());
  const std::string torn = "2,3,bench,ana,0.1.0,2027-01-04T20:3";
  // Appended without a CR LF, as a process killed in the middle of writing its row would leave it.
  std::ofstream(Journal(), std::ios::binary | std::ios::app) << torn;

  // Drops what the journal code remembers, so that the next call has to find the state from the
  // files alone.
  ResetJournalState();  // the next process
  const std::string said = JournalAbnormalEnds();
  EXPECT_NE(said.find("torn row"), std::string::npos) << said;
  EXPECT_NE(said.find(JournalTornPath(Journal())), std::string::npos) << said;
  // The journal is cut back to exactly the bytes before the torn row, so the next row can link to
  // run 2. The torn piece is kept in its own file, closed with a CR LF.
  EXPECT_EQ(ReadFile(Journal()), whole);
  EXPECT_EQ(ReadFile(JournalTornPath(Journal())), torn + "\r\n");
  // The torn row said run 3 but never counted, so the number is given again.
  EXPECT_EQ(Op(JournalOperation::Park, "completed"), 3);
  const JournalCheck check = CheckJournalFile(Journal());
  EXPECT_TRUE(check.whole) << check.problem;
  EXPECT_EQ(check.rows, 3);
}

TEST_F(RunJournalTest, RowsAreAppendedNeverRewritten) {
  Op(JournalOperation::Home, "completed");
  // The word struct is needed here because stat is also the name of the function called below.
  struct stat before {};
  ASSERT_EQ(::stat(Journal().c_str(), &before), 0);
  const std::string first = ReadFile(Journal());
  ResetJournalState();  // a new process finds the chain's end in the file
  EXPECT_EQ(Op(JournalOperation::Park, "completed"), 2);
  Op(JournalOperation::Park, "completed");
  struct stat after {};
  ASSERT_EQ(::stat(Journal().c_str(), &after), 0);
  // The same inode shows that the file was extended in place, not replaced by a new one under the
  // same name. The comparison after it covers only the earlier length, since later rows may
  // follow.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(ReadFile(Journal()).compare(0, first.size(), first), 0);
  EXPECT_TRUE(CheckJournalFile(Journal()).whole);
}

TEST_F(RunJournalTest, AVersion1JournalIsKeptApartNotConverted) {
  // The old layout starts with the run number and has no version or checksum column, so its rows
  // cannot be part of the chain.
  const std::string v1 =
      "run,started,ended,operation,stone,point file,records,result,laser on s,largest deviation "
      "um\r\n1,2026-12-26 11:39:02,,home,,,,started,,\r\n";
  WriteFile(kJournalFileName, v1);
  const std::string said = JournalAbnormalEnds();
  EXPECT_NE(said.find("version 1"), std::string::npos) << said;
  EXPECT_EQ(ReadFile(JournalVersion1Path(Journal())), v1);
  // Setting the old file aside does not create a new journal; the first operation to end does.
  // Numbering then starts at 1 again, although the old file has a run 1 of its own.
  EXPECT_FALSE(std::filesystem::exists(Journal()));
  EXPECT_EQ(Op(JournalOperation::Home, "completed"), 1);
  EXPECT_EQ(Lines().at(0), JournalHeaderLine());
}

TEST_F(RunJournalTest, AnOperationKilledOnTheWayGetsItsRowAtTheNextStart) {
  Op(JournalOperation::Home, "completed");
  // The returned number is dropped, so nothing can end this run, just as after a kill.
  JournalStarted(JournalOperation::Frame, "", kAbcPath);  // killed here
  EXPECT_TRUE(std::filesystem::exists(JournalOpenRunsPath(Journal())));
  std::string problem;
  // The open run is listed after the finished ones with an empty result, though the journal file
  // has no row for it yet.
  std::vector<JournalRow> runs = ReadJournalRuns(10, &problem);  // as the console lists them
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1].operation, "frame");
  EXPECT_EQ(runs[1].result, "");

  ResetJournalState();  // the next process
  JournalAbnormalEnds();
  // The first call closed the open run, so this one must find nothing; a second row for it would
  // make four lines below instead of three.
  JournalAbnormalEnds();  // once only
  ASSERT_EQ(Lines().size(), 3u);
  const JournalRow row = Row(2);
  EXPECT_EQ(row.run, 2);
  EXPECT_EQ(row.operation, "frame");
  EXPECT_EQ(row.result, "abnormal_end");
  EXPECT_EQ(row.result_detail, "found at the next start");
  EXPECT_FALSE(row.started.empty());
  // Nobody recorded when the operation died, so the end stays empty and does not take the time of
  // the next start.
  EXPECT_TRUE(row.ended.empty());
  EXPECT_FALSE(std::filesystem::exists(JournalOpenRunsPath(Journal())));
  EXPECT_TRUE(CheckJournalFile(Journal()).whole);
}

TEST_F(RunJournalTest, AResumeNamesTheRunItTakesUpAndTheStoneComesFromTheExport) {
  WriteExport("[TavuExport]\r\nStone_name=ZintarJarvo\r\n");
  WritePointFile({{1000, 0, 0}, {1000, 0, 90}, {1000, 0, 180}});
  Op(JournalOperation::GetDataAndMark, "completed", "3", kAbcPath);           // run 1
  Op(JournalOperation::Frame, "completed", "3", kAbcPath);                    // run 2
  Op(JournalOperation::Mark, "stopped at record 2", "3", kAbcPath);           // run 3, framed by 2
  Op(JournalOperation::Resume, "refused: the guard", "3", kAbcPath);          // run 4
  Op(JournalOperation::Resume, "completed", "3", kAbcPath);                   // run 5 takes up 3
  Op(JournalOperation::Resume, "refused: Nothing to resume", "3", kAbcPath);  // run 6: none
  struct Expected {
    size_t line;
    const char *result, *resumes, *framed;
  };
  // Run 4 was refused and marked nothing, so run 3 remains the one to take up and run 5 names it
  // as well. Run 5 completed it, which leaves run 6 nothing to name. Only the mark names the frame
  // before it; the resumes leave that field empty.
  const Expected rows[] = {{1, "completed", "", ""},  {2, "completed", "", ""},
                           {3, "stopped", "", "2"},   {4, "refused", "3", ""},
                           {5, "completed", "3", ""}, {6, "refused", "", ""}};
  for (const Expected& e : rows) {
    const JournalRow row = Row(e.line);
    EXPECT_EQ(row.result, e.result) << e.line;
    EXPECT_EQ(row.resumes_run, e.resumes) << e.line;
    EXPECT_EQ(row.framed_run, e.framed) << e.line;
    EXPECT_EQ(row.stone, "ZintarJarvo") << e.line;
  }
  // Another point file is another stone's until an export names it.
  WritePointFile({{1000, 0, 0}, {1000, 0, 120}});
  // The path is the same as before and only the records differ, so the stone goes with the
  // contents of the point file and not with its name.
  Op(JournalOperation::Mark, "completed", "2", kAbcPath);
  EXPECT_EQ(Row(7).stone, "");
}

// The panel may run as root: a name in the journal's folder that someone else planted is never
// written through, and what it leads to is left as it was.
TEST_F(RunJournalTest, AJournalThatIsNoFileOfOursIsNotWritten) {
  const std::string target = WriteFile("elsewhere.txt", "not the journal\r\n");
  struct Case {
    const char* name;
    std::function<void()> plant;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"a link", [&] { ASSERT_EQ(::symlink(target.c_str(), Journal().c_str()), 0); },
       "symbolic link"},
      {"a named pipe", [&] { ASSERT_EQ(::mkfifo(Journal().c_str(), 0666), 0); }, "named pipe"},
      {"another user's file",
       [&] {
         WriteFile(kJournalFileName, JournalHeaderLine());
         ASSERT_EQ(::chown(Journal().c_str(), 65534, 65534), 0);
       },
       "another user"},
      {"a link where the torn row would go",
       [&] {
         // Here the journal itself is acceptable, but its cut row has to be moved out before
         // anything is appended. With that way blocked, no new row may be written either.
         WriteFile(kJournalFileName, JournalHeaderLine() + "2,1,cut");
         ASSERT_EQ(::symlink(target.c_str(), JournalTornPath(Journal()).c_str()), 0);
       },
       "symbolic link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only root can give a file to another user, so without root this case cannot be set up.
    if (std::string(c.name) == "another user's file" && ::geteuid() != 0) continue;
    ResetJournalState();
    // Removing a link takes away the link and leaves its target, so the target file serves all
    // cases. Removing a name that does not exist is no error.
    std::filesystem::remove(Journal());
    std::filesystem::remove(JournalTornPath(Journal()));
    c.plant();
    std::vector<std::string> said;
    SetJournalTroubleReport([&](const std::string& words) { said.push_back(words); });
    EXPECT_EQ(Op(JournalOperation::Home, "completed"), 0);
    // The second operation is refused like the first: one failure does not make the journal write
    // to the planted name on the next try.
    EXPECT_EQ(Op(JournalOperation::Park, "completed"), 0);
    // Stops the test here if nothing was reported, since back() on an empty vector is undefined.
    ASSERT_FALSE(said.empty());
    EXPECT_NE(said.back().find(c.says), std::string::npos) << said.back();
    EXPECT_EQ(ReadFile(target), "not the journal\r\n");
  }
}

TEST_F(RunJournalTest, TheStoneIsTheExportsIdElseItsName) {
  // The id wins although the name stands first in the file, and the space after it is trimmed.
  // With neither key the result is an empty string.
  EXPECT_EQ(
      ExportStoneId(WriteFile("a.osf", "[T]\r\nStone_name=ZintarJarvo\r\nStone_id=ZJ-0042 \r\n")),
      "ZJ-0042");
  EXPECT_EQ(ExportStoneId(WriteFile("b.osf", "[T]\r\nStone_name=ZintarJarvo\r\n")), "ZintarJarvo");
  EXPECT_EQ(ExportStoneId(WriteFile("c.osf", "[T]\r\n")), "");
}

}  // namespace
}  // namespace gm::test
