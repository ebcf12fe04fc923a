// The run journal's lines: written by replacing the file whole with one line more, read back
// field by field.
#include "marking/run_journal.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <set>

#include "platform/file_errors.h"
#include "platform/paths.h"
#include "platform/replace_file.h"
#include "platform/runtime_error.h"

namespace gm {

namespace {

// Adding to the journal reads the whole CSV, appends lines in memory and replaces the file, so old
// contents that cannot be read block the write. A start is numbered by Append and held in g_open;
// its end becomes a second line under the same number, filled up from the held start, and the
// readers join the two by that number. The path, the report, the trouble flag and the open runs
// are process-wide and have no lock, so calls must not overlap between threads.
constexpr const char* kHeader =
    "run,started,ended,operation,stone,point file,records,result,laser on s,largest deviation um";
constexpr size_t kColumns = 10;
constexpr size_t kLargestJournal = size_t{64} << 20;  // years of shifts

std::string g_path;
std::function<void(const std::string&)> g_report;
// Set by the first failed write and cleared by ResetJournalState alone; a later write that
// succeeds leaves it set.
bool g_troubled = false;
std::map<long, JournalRow> g_open;  // the runs started in this process and not yet ended

// The file's bytes; false with the reason when it is there and cannot be read.
bool ReadBytes(const std::string& path, std::string* bytes, std::string* problem) {
  bytes->clear();
  // A missing file counts as read, with no bytes, which lets Append begin a new journal. Other
  // access failures go on to the open, which supplies the reason.
  if (::access(path.c_str(), F_OK) != 0 && errno == ENOENT) return true;
  int fd = -1;
  try {
    fd = OpenRegularFileForReading(path);
  } catch (const RuntimeError& e) {
    *problem = e.detail().empty() ? e.what() : e.detail();
    return false;
  }
  char buffer[1 << 15];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got < 0) *problem = path + " cannot be read: " + std::strerror(errno);
      ::close(fd);
      return got == 0;
    }
    bytes->append(buffer, static_cast<size_t>(got));
    // Tested after each chunk is added, so memory passes the limit by less than one buffer.
    if (bytes->size() > kLargestJournal) {
      ::close(fd);
      *problem = path + " is larger than a journal grows";
      return false;
    }
  }
}

// Splits text into lines of unquoted fields, one character at a time. `any` tells a blank line,
// which is dropped, from a line whose fields are empty: "," gives two empty fields, and `7,"a,b",`
// gives 7, then a,b, then an empty one.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false, any = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
      // Inside quotes, commas and line ends are data, so the tests below must not see them.
      continue;
    }
    if (c == '"') {
      quoted = true;
      any = true;
    } else if (c == ',') {
      fields.push_back(field);
      field.clear();
      any = true;
    } else if (c == '\r' || c == '\n') {
      // CR LF is taken as one line end; a lone CR or LF ends a line too.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      if (any || !field.empty()) {
        fields.push_back(field);
        lines.push_back(fields);
      }
      fields.clear();
      field.clear();
      any = false;
    } else {
      field += c;
      any = true;
    }
  }
  // Keeps a last line that has no line end, such as one cut short.
  if (any || !field.empty()) {
    fields.push_back(field);
    lines.push_back(fields);
  }
  return lines;
}

void Say(const std::string& text) {
  if (g_troubled) return;
  g_troubled = true;
  if (g_report)
    g_report(text);
  else
    std::fprintf(stderr, "girdlemark: %s\n", text.c_str());
}

// The order here must match kHeader and the indexes in RowOf, since fields are found by position,
// not by column name.
std::string Line(const JournalRow& r) {
  const std::string fields[kColumns] = {
      std::to_string(r.run), r.started, r.ended,  r.operation,  r.stone,
      r.point_file,          r.records, r.result, r.laser_on_s, r.deviation_um};
  std::string line;
  for (size_t i = 0; i < kColumns; ++i) line += (i ? "," : "") + CsvField(fields[i]);
  return line + "\r\n";
}

JournalRow RowOf(const std::vector<std::string>& fields) {
  JournalRow r;
  std::vector<std::string> f = fields;
  // Pads a short line with empty fields and drops extra ones, so the indexes below stay in range.
  f.resize(kColumns);
  char* end = nullptr;
  r.run = std::strtol(f[0].c_str(), &end, 10);
  // The whole field must be a number: "12x" and the header's "run" both give 0, which the readers
  // skip as no run.
  if (f[0].empty() || *end != '\0') r.run = 0;
  r.started = f[1];
  r.ended = f[2];
  r.operation = f[3];
  r.stone = f[4];
  r.point_file = f[5];
  r.records = f[6];
  r.result = f[7];
  r.laser_on_s = f[8];
  r.deviation_um = f[9];
  return r;
}

// Adds lines to the journal: false, said once, when it cannot take them.
bool Append(const std::vector<JournalRow>& rows, long* first_run) {
  const std::string path = JournalPath();
  std::string bytes, problem;
  if (!ReadBytes(path, &bytes, &problem)) {
    Say("the journal " + path + " cannot be written: " + problem +
        "; the operations are not journaled");
    return false;
  }
  // One above the highest number in the file: runs 1, 2 and 5 give 6, so gaps are not filled. The
  // header row parses as run 0 and leaves this at 1.
  long next = 1;
  for (const auto& fields : ParseCsv(bytes)) next = std::max(next, RowOf(fields).run + 1);
  if (bytes.empty()) bytes = std::string(kHeader) + "\r\n";
  if (bytes.back() != '\n') bytes += "\r\n";  // a line cut short by an earlier crash stays apart
  for (JournalRow row : rows) {
    // Start lines come with 0 and get a new number; end lines bring their run's number and keep
    // it.
    if (row.run == 0) row.run = next++;
    if (first_run && *first_run == 0) *first_run = row.run;
    bytes += Line(row);
  }
  try {
    ReplaceFileWith(path, bytes);
  } catch (const RuntimeError& e) {
    Say("the journal " + path +
        " cannot be written: " + (e.detail().empty() ? std::string(e.what()) : e.detail()) +
        "; the operations are not journaled");
    return false;
  }
  return true;
}

}  // namespace

const char* JournalOperationName(JournalOperation operation) {
  switch (operation) {
    case JournalOperation::Park:
      return "park";
    case JournalOperation::Home:
      return "home";
    case JournalOperation::Mark:
      return "mark";
    case JournalOperation::GetDataAndMark:
      return "get data and mark";
    case JournalOperation::RotateAndMark:
      return "rotate and mark";
    case JournalOperation::Frame:
      return "frame";
    case JournalOperation::Resume:
      return "resume";
  }
  return "";
}

void SetJournalPath(const std::string& path) {
  g_path = path;
}

std::string JournalPath() {
  return g_path.empty() ? ProgramFile(kJournalFileName) : g_path;
}

void SetJournalTroubleReport(std::function<void(const std::string&)> report) {
  g_report = std::move(report);
}

bool JournalTroubled() {
  return g_troubled;
}

void ResetJournalState() {
  g_path.clear();
  g_report = nullptr;
  g_troubled = false;
  g_open.clear();
}

long JournalStarted(JournalOperation operation, const std::string& stone,
                    const std::string& point_file) {
  JournalRow row;
  row.started = JournalTimeNow();
  row.operation = JournalOperationName(operation);
  row.stone = stone;
  row.point_file = point_file;
  row.result = "started";
  long run = 0;
  // The 0 returned here makes the matching JournalEnded do nothing, so no end line appears without
  // its start.
  if (!Append({row}, &run)) return 0;
  row.run = run;
  g_open[run] = row;
  return run;
}

void JournalEnded(long run, const JournalRow& end) {
  if (run == 0) return;
  JournalRow row = end;
  auto open = g_open.find(run);
  if (open != g_open.end()) {
    // This refers into the map's entry, so the erase must come after the last field is copied.
    const JournalRow& start = open->second;
    row.started = start.started;
    row.operation = start.operation;
    // Stone and point file given at the end win over those of the start, for a run that learns
    // them on the way. Start time and operation are taken from the start regardless.
    if (row.stone.empty()) row.stone = start.stone;
    if (row.point_file.empty()) row.point_file = start.point_file;
    g_open.erase(open);
  }
  row.run = run;
  row.ended = JournalTimeNow();
  Append({row}, nullptr);
}

// Must run before this process starts an operation: an open run looks the same in the file as one
// left by a crash and would get an abnormal end.
void JournalAbnormalEnds() {
  std::string problem;
  const auto lines = ReadJournalLines(JournalPath(), &problem);
  std::map<long, JournalRow> started;
  std::set<long> ended;
  // Starts from 1 to skip the header. Both sets are filled before they are compared, so the order
  // of lines does not matter.
  for (size_t i = 1; i < lines.size(); ++i) {
    const JournalRow row = RowOf(lines[i]);
    if (row.run == 0) continue;
    if (row.result == "started")
      started[row.run] = row;
    else
      ended.insert(row.run);
  }
  std::vector<JournalRow> ends;
  for (const auto& [run, row] : started) {
    if (ended.count(run)) continue;
    // The copy keeps the run's number, so Append does not renumber it, and the start's empty end
    // time, as the real one is unknown.
    JournalRow end = row;
    end.result = "abnormal end found at the next start";
    ends.push_back(end);
  }
  // All ends go in one Append, so the file is replaced once, and not at all when there are none.
  if (!ends.empty()) Append(ends, nullptr);
}

std::vector<std::vector<std::string>> ReadJournalLines(const std::string& path,
                                                       std::string* problem) {
  std::string bytes;
  // ReadBytes sets a reason only on failure; clearing it first lets the caller tell an empty
  // journal from an unreadable one.
  problem->clear();
  if (!ReadBytes(path, &bytes, problem)) return {};
  return ParseCsv(bytes);
}

std::vector<JournalRow> ReadJournalRuns(size_t count, std::string* problem) {
  const auto lines = ReadJournalLines(JournalPath(), problem);
  std::vector<JournalRow> runs;
  std::map<long, size_t> at;
  for (size_t i = 1; i < lines.size(); ++i) {
    JournalRow row = RowOf(lines[i]);
    if (row.run == 0) continue;
    auto found = at.find(row.run);
    if (found == at.end()) {
      at[row.run] = runs.size();
      runs.push_back(row);
    } else if (row.result != "started") {
      runs[found->second] = row;
    }
  }
  // Cut after joining, so `count` is in runs and not lines; the oldest go first.
  if (runs.size() > count) runs.erase(runs.begin(), runs.end() - static_cast<long>(count));
  return runs;
}

std::string CsvField(const std::string& text) {
  // Plain text is written unquoted; a"b,c becomes "a""b,c", which ParseCsv turns back into the
  // same text.
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string JournalTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

std::string ExportStoneId(const std::string& path) {
  std::string bytes, problem;
  // An unreadable export gives the same empty result as one without the item; the reason is
  // dropped.
  if (!ReadBytes(path, &bytes, &problem)) return {};
  const std::string key = "Stone_id=";
  for (size_t at = 0; at < bytes.size();) {
    size_t end = bytes.find_first_of("\r\n", at);
    if (end == std::string::npos) end = bytes.size();
    // Matches at a line's start only, and the first match decides, even when its value is empty.
    if (bytes.compare(at, key.size(), key) == 0) {
      std::string value = bytes.substr(at + key.size(), end - at - key.size());
      while (!value.empty() && value.back() == ' ') value.pop_back();
      return value;
    }
    // Steps over one line-end character; with CR LF the LF then makes an empty line, which cannot
    // match the key.
    at = end + 1;
  }
  return {};
}

}  // namespace gm
