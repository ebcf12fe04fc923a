// The run journal's file, version 2: one row per operation, CSV as RFC 4180 has it (a header row
// naming every column, CR LF line ends, a field with a comma or a quote in quotes, its quotes
// doubled), so that a spreadsheet opens it as it is. Every row holds one physical line (a line end
// inside a field is written as a blank). Columns, in this order:
//   format            2
//   run_id            1, 2, 3, ... one more than the row before
//   station, operator, program_version
//   start_utc, end_utc   "2027-01-04T20:31:07Z"; end_utc empty when the end was never seen
//   utc_offset        the station's local offset at the start, "+01:00"
//   operation         park, home, mark, get_data_and_mark, rotate_and_mark, frame, resume
//   result            completed, stopped, refused, failed, abnormal_end
//   result_detail     "stopped at record 12 of 340", "during positioning", "during the return",
//                     a refusal's or failure's reason, "found at the next start"
//   stone             the planning export's Stone_id, else its Stone_name
//   export_path, export_sha256, points_sha256, para_sha256   the files the run used
//   laser_dwell, mark_delay, rotation_delay, pass_time, segment_rounding, laser_inverted
//   resumes_run       the run a resume took up; framed_run   the frame before a marking run
//   records, marks    the point file's records, the records the laser reached in this run
//   laser_on_s, largest_deviation_um
//   prev_sha256       SHA-256 of the previous line's bytes (CR LF included; the header's for the
//                     first row): the rows form a chain, so that an edited, removed or inserted
//                     row is found.
#pragma once

#include <cstddef>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace gm {

// The operations the journal keeps, and their words in its operation column, in the enum's order.
enum class JournalOperation { Park, Home, Mark, GetDataAndMark, RotateAndMark, Frame, Resume };
inline constexpr const char* kJournalOperationWords[] = {
    "park", "home", "mark", "get_data_and_mark", "rotate_and_mark", "frame", "resume"};
static_assert(std::size(kJournalOperationWords) ==
                  static_cast<size_t>(JournalOperation::Resume) + 1,
              "a word for each operation the journal keeps");
constexpr const char* JournalOperationName(JournalOperation operation) {
  const size_t i = static_cast<size_t>(operation);
  return i < std::size(kJournalOperationWords) ? kJournalOperationWords[i] : "";
}

struct JournalRow {
  long run = 0;  // run_id
  std::string started, ended, operation, stone, point_file, records, result, laser_on_s,
      deviation_um;
  // result: a caller may give the whole text ("stopped at record 3", "refused: REASON"); the row
  // written holds its word in result and the rest in result_detail.
  std::string result_detail, station, operator_name, program_version, utc_offset, export_path,
      export_sha256, points_sha256, para_sha256, laser_dwell, mark_delay, rotation_delay, pass_time,
      segment_rounding, laser_inverted, resumes_run, framed_run, marks, prev_sha256;
};

constexpr size_t kJournalColumnCount = 29;
// The columns' names, in the file's order ("format" ... "prev_sha256").
extern const char* const kJournalColumns[kJournalColumnCount];
// "format,run_id,...,prev_sha256" with its CR LF.
const std::string& JournalHeaderLine();

// The row as one line of the file, CR LF included (format 2).
std::string JournalLine(const JournalRow& row);
// One line's fields (its CR LF left off), quotes undone; the fields of a row of any width.
std::vector<std::string> SplitJournalLine(std::string_view line);
// The row of a line's fields (missing fields empty).
JournalRow JournalRowOf(const std::vector<std::string>& fields);
// One field as RFC 4180 writes it.
std::string CsvField(const std::string& text);

// A caller's result text as the row's word and detail: "stopped at record 3" with 5 records is
// stopped, "stopped at record 3 of 5"; "refused: REASON" is refused, REASON.
void SplitJournalResult(const std::string& text, const std::string& records, std::string* word,
                        std::string* detail);
// "stopped, stopped at record 3 of 5", or the word alone: what a person reads.
std::string JournalResultText(const JournalRow& row);

// The rows of the file at `path`, newest first, each given to `row` until it returns false or
// `byte_limit` bytes from the end were read; the header and a cut last line are passed over.
// False with the reason when the file is there and cannot be read (no file: no rows, true).
bool ReadJournalBackwards(const std::string& path, size_t byte_limit,
                          const std::function<bool(const JournalRow&)>& row, std::string* problem);

// The whole chain checked: the header, every row's format and its link to the line before.
struct JournalCheck {
  bool whole = false;
  long rows = 0;        // rows read
  size_t line = 0;      // the first line at fault (from 1), 0 when whole
  std::string problem;  // "line 4 (run 3) was changed: ...", or why it cannot be read
};
JournalCheck CheckJournalFile(const std::string& path);

}  // namespace gm
