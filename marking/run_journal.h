// The run journal: what the station did, one row per operation in "journal.csv" in the program's
// folder (or another file given), in the format of journal_format.h. A row is written when its
// operation ends, appended with one write and synced to the disk before the end is reported; the
// file is never rewritten. While an operation runs, "journal.csv.open" beside it holds what its
// row will begin with, so that a run killed on the way gets its row at the next start
// ("abnormal_end", "found at the next start"). Nothing in the journal stops an operation: a
// journal that cannot be written is said once.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "marking/journal_format.h"

namespace gm {

constexpr const char* kJournalFileName = "journal.csv";

// The journal's file: empty for journal.csv in the program's folder.
void SetJournalPath(const std::string& path);
std::string JournalPath();
// "journal.csv" -> "journal.csv.open" (the operations running), ".torn", "journal.v1.csv".
std::string JournalOpenRunsPath(const std::string& journal);
std::string JournalTornPath(const std::string& journal);
std::string JournalVersion1Path(const std::string& journal);

// Who and what writes the rows: the station's name, the operator's, the program's version.
void SetJournalIdentity(const std::string& station, const std::string& operator_name,
                        const std::string& program_version);
// The host's name; the login name of the user (else the name of the real user id).
std::string DefaultJournalStation();
std::string DefaultJournalOperator();

// Called once, with the words to say, when the journal cannot be written (null: standard error).
void SetJournalTroubleReport(std::function<void(const std::string&)> report);
// Whether a write failed in this process.
bool JournalTroubled();
// Back to the state of a new process: the program folder's journal, nothing said, no run open.
void ResetJournalState();

// An operation begins: its start time, identity, settings and files' checksums are taken now.
// Returns the handle its end gives back (0 when nothing could be kept). The run's number is the
// row's, given when the row is written.
long JournalStarted(JournalOperation operation, const std::string& stone = "",
                    const std::string& point_file = "");
// The row of the operation `run` (nothing when it is 0): `end` gives its result (a whole text
// such as "stopped at record 4" or "refused: REASON" in result), records, laser time and
// deviation. Returns the row's run number, 0 when it could not be written.
long JournalEnded(long run, const JournalRow& end);
// At a start: a version 1 journal is kept as journal.v1.csv; a torn last row is moved to
// journal.csv.torn; every operation the last process left running gets its row. Returns what
// the operator should be told (empty when nothing).
std::string JournalAbnormalEnds();

// The last `count` rows of the journal in file order, and after them the operations running now
// (result empty); a journal that is not there is no run. *problem says why it could not be read.
std::vector<JournalRow> ReadJournalRuns(size_t count, std::string* problem);

// "2027-01-04T20:31:07Z", now.
std::string JournalTimeNow();
// The Stone_id item of the export at `path`, else its Stone_name, or empty.
std::string ExportStoneId(const std::string& path);

}  // namespace gm
