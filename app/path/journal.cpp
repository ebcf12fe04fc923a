// The journal commands of girdlemark-path.
#include "journal.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "marking/journal_format.h"

namespace gm::path_tool {

// Checks a run journal's chain of rows, or prints its rows as an aligned table. Journal picks the
// subcommand and passes the file on to Verify or Show. Show collects the rows that match its
// filters, lays them out in columns and then runs the same chain check as Verify over the whole
// file. A broken chain sets the exit status only in Verify.
const char kJournalHelp[] =
    "Usage: girdlemark-path journal verify FILE\n"
    "       girdlemark-path journal show FILE [--stone ID] [--since DATE]\n"
    "\n"
    "verify  checks the run journal FILE (journal.csv, version 2): the header, every row's\n"
    "        format and its prev_sha256, the SHA-256 of the line before it. Exit 0 when the\n"
    "        chain is whole; 1 naming the first line that was changed, removed or inserted\n"
    "        (or a row cut short). The last row has no row after it to vouch for it: its\n"
    "        format is checked.\n"
    "show    the rows as a table: run, start and end (UTC), operation, stone, result,\n"
    "        records, marks, laser-on seconds, the run it resumes and the frame before it,\n"
    "        operator and station; then whether the chain is whole.\n"
    "        --stone ID    only the rows of that stone (its runs, stops, resumes, frames)\n"
    "        --since DATE  only the rows started on or after DATE (2027-01-04, or\n"
    "                      2027-01-04T20:31:07Z), UTC\n"
    "Exit status: 0 when done (verify: the chain is whole), 1 otherwise.\n";

namespace {

// Checks the shape of the text, which is what the string comparison in Show depends on. Each
// separator is looked at only after the digits before it were found, so a short text is refused
// without reading past its end.
bool IsDate(const std::string& text) {
  auto digits = [&](size_t from, size_t count) {
    for (size_t i = from; i < from + count; ++i)
      if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    return true;
  };
  const bool day = digits(0, 4) && text[4] == '-' && digits(5, 2) && text[7] == '-' && digits(8, 2);
  if (text.size() == 10) return day;
  return text.size() == 20 && day && text[10] == 'T' && digits(11, 2) && text[13] == ':' &&
         digits(14, 2) && text[16] == ':' && digits(17, 2) && text[19] == 'Z';
}

int Verify(const std::string& path) {
  const JournalCheck check = CheckJournalFile(path);
  if (check.whole) {
    std::printf("%s: whole, %ld rows\n", path.c_str(), check.rows);
    return 0;
  }
  std::printf("%s: %s\n", path.c_str(), check.problem.c_str());
  return 1;
}

int Show(const Arguments& a, const std::string& path) {
  const bool by_stone = a.Has("--stone");
  std::string since;
  if (a.Has("--since")) {
    since = a.Option("--since");
    if (!IsDate(since))
      throw UsageError("--since needs a date, 2027-01-04 or 2027-01-04T20:31:07Z, not '" + since +
                       "'");
  }
  std::vector<JournalRow> rows;
  std::string problem;
  // The callback returns true for a row it leaves out as well as for one it keeps, so the filters
  // do not change the answer the reader gets.
  if (!ReadJournalBackwards(
          path, SIZE_MAX,
          [&](const JournalRow& row) {
            if (by_stone && row.stone != a.Option("--stone")) return true;
            // Timestamps written from year to second sort as text in order of time. Comparing only
            // as many characters as `since` has keeps the whole of a day: for 2027-01-04, a row of
            // 2027-01-04T08:00:00Z compares equal and stays, while one of 2027-01-03 is skipped.
            if (!since.empty() && row.started.compare(0, since.size(), since) < 0 &&
                row.started < since)
              return true;
            rows.push_back(row);
            return true;
          },
          &problem)) {
    std::fprintf(stderr, "girdlemark-path journal: %s\n", problem.c_str());
    return 1;
  }
  // The reader goes from the end of the file, so the rows are turned round to print oldest first.
  std::reverse(rows.begin(), rows.end());
  // The headings are the first line of the table and so count towards the column widths. Each row
  // below must have the same 13 cells, since `width` is sized from this line.
  std::vector<std::vector<std::string>> table = {{"run", "start (UTC)", "end (UTC)", "operation",
                                                  "stone", "result", "records", "marks", "laser s",
                                                  "resumes", "framed by", "operator", "station"}};
  for (const JournalRow& r : rows)
    table.push_back({std::to_string(r.run), r.started, r.ended.empty() ? "-" : r.ended, r.operation,
                     r.stone, JournalResultText(r), r.records, r.marks, r.laser_on_s, r.resumes_run,
                     r.framed_run, r.operator_name, r.station});
  std::vector<size_t> width(table[0].size(), 0);
  for (const auto& line : table)
    for (size_t i = 0; i < line.size(); ++i) width[i] = std::max(width[i], line[i].size());
  for (const auto& line : table) {
    std::string text;
    for (size_t i = 0; i < line.size(); ++i) {
      text += line[i];
      // Pads to the widest cell plus two spaces: a cell of 3 in a column of 9 gets 8. The last
      // cell gets none, and the loop below trims what empty cells at the end leave behind.
      if (i + 1 < line.size()) text += std::string(width[i] - line[i].size() + 2, ' ');
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    std::printf("%s\n", text.c_str());
  }
  if (rows.empty()) std::printf("(no rows%s)\n", by_stone || !since.empty() ? " match" : "");
  // Covers the whole file whatever the filters, so its row count can exceed the rows shown.
  const JournalCheck check = CheckJournalFile(path);
  if (check.whole)
    std::printf("chain: whole, %ld rows\n", check.rows);
  else
    std::printf("chain: NOT whole: %s\n", check.problem.c_str());
  return 0;
}

}  // namespace

int Journal(const Arguments& a) {
  if (a.positional.size() != 2 || (a.positional[0] != "verify" && a.positional[0] != "show"))
    throw UsageError("needs verify FILE or show FILE");
  if (a.positional[0] == "verify") {
    // The options filter the table of Show, so with verify they are refused instead of being
    // silently ignored.
    if (!a.options.empty()) throw UsageError("verify takes no options");
    return Verify(a.positional[1]);
  }
  return Show(a, a.positional[1]);
}

}  // namespace gm::path_tool
