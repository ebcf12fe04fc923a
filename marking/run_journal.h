// The run journal: what the station did in a shift, kept in "journal.csv" in the program's folder
// (or another file given), one line when an operation starts and one when it ends, each written by
// taking the file's place whole (replace_file.h), so that a crash leaves the start's line without
// an end and never a half line. The file is CSV as RFC 4180 has it (a header row, CR LF line ends,
// a field with a comma, a quote or a line end in quotes, its quotes doubled), so that a spreadsheet
// opens it as it is. Columns:
//   run       the operation's number in the file, from 1 (its start and end lines share it)
//   started   local time, "2026-12-26 11:39:02"
//   ended     local time; empty on the start's line
//   operation park, home, mark, get data and mark, rotate and mark, frame, resume
//   stone     the planning export's Stone_id item, when it has one (get data and mark)
//   point file, records   the point file a marking run reads and its records
//   result    started, completed, stopped, stopped at record N, refused: REASON, failed: REASON,
//             ended by signal N, abnormal end found at the next start
//   laser on s            seconds the laser was on in a marking run
//   largest deviation um  of the marks from the plan, height or focus, with --marks on the
//                         simulated station
// Nothing in the journal stops an operation: a journal that cannot be written is said once.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace gm {

constexpr const char* kJournalFileName = "journal.csv";

enum class JournalOperation { Park, Home, Mark, GetDataAndMark, RotateAndMark, Frame, Resume };
const char* JournalOperationName(JournalOperation operation);

struct JournalRow {
  long run = 0;
  std::string started, ended, operation, stone, point_file, records, result, laser_on_s,
      deviation_um;
};

// The journal's file: empty for journal.csv in the program's folder.
void SetJournalPath(const std::string& path);
std::string JournalPath();
// Called once, with the words to say, when the journal cannot be written (null: standard error).
void SetJournalTroubleReport(std::function<void(const std::string&)> report);
// Whether a write failed in this process.
bool JournalTroubled();
// Back to the state of a new process: the program folder's journal, nothing said, no run open.
void ResetJournalState();

// The start's line; returns the run's number (0 when it could not be written).
long JournalStarted(JournalOperation operation, const std::string& stone = "",
                    const std::string& point_file = "");
// The end's line of run `run` (nothing when it is 0), with what the start's line held.
void JournalEnded(long run, const JournalRow& end);
// At a start: every run that has a start's line and no end's line gets the end's line "abnormal
// end found at the next start".
void JournalAbnormalEnds();

// The runs of the journal, start and end joined (an end's line wins), the last `count` of them in
// file order; a journal that is not there is no run. *problem says why it could not be read.
std::vector<JournalRow> ReadJournalRuns(size_t count, std::string* problem);
// The lines of the journal as they stand, each split into its fields.
std::vector<std::vector<std::string>> ReadJournalLines(const std::string& path,
                                                       std::string* problem);

// One field as RFC 4180 writes it.
std::string CsvField(const std::string& text);
// "2026-12-26 11:39:02", local time, now.
std::string JournalTimeNow();
// The Stone_id item of the export at `path`, or empty.
std::string ExportStoneId(const std::string& path);

}  // namespace gm
