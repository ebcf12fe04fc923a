// The journal's rows as lines of CSV, read back field by field, and the chain of their checksums
// checked line by line.
#include "marking/journal_format.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "core/sha256.h"
#include "files/file_errors.h"
#include "files/runtime_error.h"

namespace gm {

// Turns journal rows into CSV lines and back, and reads whole journals in two directions. Writing
// and parsing share one table of field pointers, which must keep the order of these column names.
// The backward reader hands out the newest rows first and judges nothing. The check goes forward
// from the header and holds each row's run number and prev_sha256 against the line before it,
// where the checksum covers that line's CR LF as well.
const char* const kJournalColumns[kJournalColumnCount] = {
    "format",           "run_id",         "station",        "operator",
    "program_version",  "start_utc",      "end_utc",        "utc_offset",
    "operation",        "result",         "result_detail",  "stone",
    "export_path",      "export_sha256",  "points_sha256",  "para_sha256",
    "laser_dwell",      "mark_delay",     "rotation_delay", "pass_time",
    "segment_rounding", "laser_inverted", "resumes_run",    "framed_run",
    "records",          "marks",          "laser_on_s",     "largest_deviation_um",
    "prev_sha256"};

namespace {

// The words SplitJournalResult can give. The check reports a row with another word as changed, so
// a new result word has to be added in both places.
const char* const kResults[] = {"completed", "stopped", "refused", "failed", "abnormal_end"};

template <size_t N>
bool OneOf(const std::string& text, const char* const (&words)[N]) {
  return std::any_of(std::begin(words), std::end(words), [&](const char* w) { return text == w; });
}

bool StartsWith(const std::string& text, const std::string& head) {
  // A text shorter than head compares as unequal, since compare cuts the range to what is there.
  return text.compare(0, head.size(), head) == 0;
}

// A run_id: digits only, positive; 0 otherwise.
long RunIdOf(const std::string& text) {
  // At most 15 digits, which a 64-bit long holds, so stol has no reason to throw on a damaged
  // field.
  if (text.empty() || text.size() > 15 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  return std::stol(text);
}

bool IsDigest(const std::string& text) {
  // Lower-case digits only, because the checksums are compared as text.
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// Both readers split the file at every LF without regard to quotes, so a line end inside a field
// would tear its row in two. Each CR and LF becomes a space of its own.
std::string OneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\r', ' ');
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

std::string ProblemOf(const RuntimeError& e) {
  return e.detail().empty() ? e.what() : e.detail();
}

// The lines of a file in order, each with whether it ended in CR LF, LF or not at all (cut).
class LineReader {
 public:
  // Takes over the descriptor and closes it at the end, hence no copies: two readers would close
  // it twice.
  explicit LineReader(int fd) : fd_(fd) {}
  ~LineReader() { ::close(fd_); }
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  enum class End { CrLf, Lf, Cut };
  // False at the end of the file; *error set when a read failed.
  bool Next(std::string* line, End* end, int* error) {
    line->clear();
    for (;;) {
      const size_t at = buffer_.find('\n', from_);
      if (at != std::string::npos) {
        line->append(buffer_, from_, at - from_);
        from_ = at + 1;
        *end = End::Lf;
        // Looked for in the gathered line and not in the buffer, so a CR LF whose halves came from
        // two reads is still recognised.
        if (!line->empty() && line->back() == '\r') {
          line->pop_back();
          *end = End::CrLf;
        }
        return true;
      }
      // No line end in the rest of the buffer: keep it as the line's beginning and read on. A line
      // may so span several chunks.
      line->append(buffer_, from_, std::string::npos);
      buffer_.clear();
      from_ = 0;
      char chunk[1 << 16];
      ssize_t got;
      do got = ::read(fd_, chunk, sizeof chunk);
      while (got < 0 && errno == EINTR);
      if (got < 0) *error = errno;
      // Text gathered before the end comes back as a Cut line; with none gathered the answer is
      // false. A file that ends in a line end therefore yields no empty extra line.
      if (got <= 0) {
        *end = End::Cut;
        return !line->empty();
      }
      buffer_.assign(chunk, static_cast<size_t>(got));
    }
  }

 private:
  int fd_;
  std::string buffer_;
  size_t from_ = 0;
};

std::string RunName(long id) {
  // Run 0 stands for the header, as the check starts its chain there with 0 and the first row has
  // to be run 1.
  return id == 0 ? std::string("the header") : "run " + std::to_string(id);
}

}  // namespace

const std::string& JournalHeaderLine() {
  static const std::string header = [] {
    std::string line;
    for (size_t i = 0; i < kJournalColumnCount; ++i)
      line += std::string(i ? "," : "") + kJournalColumns[i];
    // The CR LF belongs to the constant, as the first row's prev_sha256 is the checksum of the
    // header with its line end.
    return line + "\r\n";
  }();
  return header;
}

std::string CsvField(const std::string& text) {
  // Only a field that needs quotes gets them. Inner quotes are doubled: a "b", c is written as "a
  // ""b"", c".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// The row's text fields in column order; format and run_id, which are written from numbers, are
// null.
static std::array<std::string*, kJournalColumnCount> TextFieldsOf(JournalRow& r) {
  // The position in this array is the column number, so a new column goes in at the same place
  // here and in kJournalColumns. The two nulls keep the numbers in step, and loops over the array
  // start at 2. The pointers lead into r and last no longer than it does.
  return {nullptr,
          nullptr,
          &r.station,
          &r.operator_name,
          &r.program_version,
          &r.started,
          &r.ended,
          &r.utc_offset,
          &r.operation,
          &r.result,
          &r.result_detail,
          &r.stone,
          &r.export_path,
          &r.export_sha256,
          &r.points_sha256,
          &r.para_sha256,
          &r.laser_dwell,
          &r.mark_delay,
          &r.rotation_delay,
          &r.pass_time,
          &r.segment_rounding,
          &r.laser_inverted,
          &r.resumes_run,
          &r.framed_run,
          &r.records,
          &r.marks,
          &r.laser_on_s,
          &r.deviation_um,
          &r.prev_sha256};
}

std::string JournalLine(const JournalRow& r) {
  // The cast only lets writing share the table with parsing; the fields are read here and not
  // changed.
  const auto fields = TextFieldsOf(const_cast<JournalRow&>(r));
  std::string line = "2," + std::to_string(r.run);
  // OneLine comes before the quoting, so the finished row holds no line end but its own.
  for (size_t i = 2; i < kJournalColumnCount; ++i) line += "," + CsvField(OneLine(*fields[i]));
  return line + "\r\n";
}

std::vector<std::string> SplitJournalLine(std::string_view line) {
  // Starts with one empty field, so even an empty line gives a fields[0] to look at. A comma
  // inside quotes does not split, and a doubled quote there stands for one: 2,7,"a ""b"", c" gives
  // 2, 7 and a "b", c.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

JournalRow JournalRowOf(const std::vector<std::string>& fields) {
  std::vector<std::string> f = fields;
  // A short line gets empty fields and a long one loses its extra ones, so the indexing below
  // stays in range. Whoever cares about the number of fields has to count them beforehand, as the
  // check does.
  f.resize(kJournalColumnCount);
  JournalRow r;
  r.run = RunIdOf(f[1]);
  const auto into = TextFieldsOf(r);
  for (size_t i = 2; i < kJournalColumnCount; ++i) *into[i] = f[i];
  return r;
}

// Goes by how the text begins. "failed: no port" gives "failed" and "no port"; an unknown text
// becomes "failed" with the whole text as its detail, and an empty one "completed".
void SplitJournalResult(const std::string& text, const std::string& records, std::string* word,
                        std::string* detail) {
  // "stopped at record N" gains " of M" where M is known.
  auto with_total = [&](std::string words) {
    const std::string at = "stopped at record ";
    const size_t found = words.find(at);
    if (found == std::string::npos || records.empty()) return words;
    // Steps over the digits of N to find where the total goes: with records "340", "stopped at
    // record 12" becomes "stopped at record 12 of 340". A text that already has " of " there is
    // left alone.
    size_t end = found + at.size();
    while (end < words.size() && words[end] >= '0' && words[end] <= '9') ++end;
    if (words.compare(end, 4, " of ") != 0) words.insert(end, " of " + records);
    return words;
  };
  auto after = [&](size_t at) {
    // The min keeps substr from throwing when the text is shorter than the word skipped, as with
    // an empty text taken for "completed".
    std::string rest = text.substr(std::min(at, text.size()));
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == ':')) rest.erase(0, 1);
    return rest;
  };
  detail->clear();
  // The order matters: "stopped at record" has to be tried before plain "stopped", which would
  // match it too and cut its first word from the detail.
  if (text.empty() || StartsWith(text, "completed")) {
    *word = "completed";
    *detail = after(9);
  } else if (StartsWith(text, "stopped at record")) {
    *word = "stopped";
    *detail = with_total(text);
  } else if (StartsWith(text, "stopped")) {
    *word = "stopped";
    *detail = after(7);
  } else if (StartsWith(text, "ended by signal")) {
    *word = "stopped";
    *detail = with_total(text);
  } else if (StartsWith(text, "refused")) {
    *word = "refused";
    *detail = after(7);
  } else if (StartsWith(text, "failed")) {
    *word = "failed";
    *detail = after(6);
  } else if (StartsWith(text, "abnormal")) {
    *word = "abnormal_end";
    *detail = "found at the next start";
  } else {
    *word = "failed";
    *detail = text;
  }
}

std::string JournalResultText(const JournalRow& row) {
  if (row.result_detail.empty()) return row.result;
  return row.result + ", " + row.result_detail;
}

// Reads blocks from the end of the file and hands out rows newest first until the callback returns
// false, the limit is reached or the file's start is. Stopping early still counts as success;
// false means that the file could not be read.
bool ReadJournalBackwards(const std::string& path, size_t byte_limit,
                          const std::function<bool(const JournalRow&)>& row, std::string* problem) {
  problem->clear();
  // A journal that does not exist yet has no rows, which is no problem.
  if (::access(path.c_str(), F_OK) != 0 && errno == ENOENT) return true;
  int fd = -1;
  try {
    fd = OpenRegularFileForReading(path);
  } catch (const RuntimeError& e) {
    *problem = ProblemOf(e);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    *problem = path + " cannot be read: " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  constexpr size_t kChunk = 1 << 16;
  off_t pos = st.st_size;
  // The start of the line that the bytes read so far begin in the middle of; until the file's
  // last line end is found, the cut line after it, which is passed over.
  std::string fragment;
  bool after_last_end = true;
  bool ok = true, more = true;
  auto hand_out = [&](std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    const std::vector<std::string> fields = SplitJournalLine(line);
    // Lines whose first field is not 2, such as the header, are passed over without ending the
    // walk.
    return fields[0] != "2" || row(JournalRowOf(fields));
  };
  // The limit is tested before a block is read, so the last one may go beyond it: with a limit of
  // 100,000 bytes a large file is read for two blocks, 131,072 bytes.
  while (more && pos > 0 && static_cast<size_t>(st.st_size - pos) <= byte_limit) {
    const size_t take = std::min(static_cast<size_t>(pos), kChunk);
    std::string chunk(take, '\0');
    ssize_t got;
    do got = ::pread(fd, chunk.data(), take, pos - static_cast<off_t>(take));
    while (got < 0 && errno == EINTR);
    // All these bytes lay within the size taken at the start, so fewer of them mean that the file
    // has become shorter since.
    if (got != static_cast<ssize_t>(take)) {
      *problem = path + " cannot be read: " + (got < 0 ? std::strerror(errno) : "it shrank");
      ok = false;
      break;
    }
    pos -= static_cast<off_t>(take);
    // The block lies before the fragment in the file, so the fragment goes behind it and completes
    // the line that was cut at the block's edge.
    chunk += fragment;
    // Whole lines end at every '\n'; the text before the chunk's first one goes on as the
    // fragment.
    size_t end = chunk.size();
    if (after_last_end) {
      const size_t last = chunk.rfind('\n');
      // Still inside the cut line at the file's end: carry everything on and look for its
      // beginning in the block before.
      if (last == std::string::npos) {
        fragment.swap(chunk);
        continue;
      }
      end = last + 1;
      after_last_end = false;
    }
    while (end > 0) {
      // The search starts at end - 2 to skip the LF that closes the line itself. In "a\nb\n" end
      // is 4, the LF at 1 is found and "b" is handed out; end is then 2, nothing more is found,
      // and "a\n" goes on as the fragment.
      const size_t k = end >= 2 ? chunk.rfind('\n', end - 2) : std::string::npos;
      if (k == std::string::npos) break;
      if (!hand_out(chunk.substr(k + 1, end - k - 1))) {
        more = false;
        break;
      }
      end = k + 1;
    }
    fragment = chunk.substr(0, end);
  }
  // The file's first line has no LF before it, so the loop never hands it out. It is whole only
  // when the start was reached; after a stop at the limit the fragment may lack its beginning and
  // is dropped.
  if (ok && more && pos == 0 && !after_last_end && !fragment.empty()) hand_out(fragment);
  ::close(fd);
  return ok;
}

// Walks the file with three lines in hand: a, the last one accepted, x, the one judged, and b, the
// one after. When x does not follow on from a, its two neighbours tell which line to name. The
// first fault ends the check, with rows counting those accepted so far.
JournalCheck CheckJournalFile(const std::string& path) {
  JournalCheck check;
  int fd = -1;
  try {
    fd = OpenRegularFileForReading(path);
  } catch (const RuntimeError& e) {
    check.problem = ProblemOf(e);
    return check;
  }
  LineReader lines(fd);
  auto fault = [&](size_t line, const std::string& what) {
    check.line = line;
    check.problem = "line " + std::to_string(line) + " " + what;
    return check;
  };
  int error = 0;
  std::string a, x, b;
  LineReader::End a_end{}, x_end{}, b_end{};
  if (!lines.Next(&a, &a_end, &error)) {
    if (error) {
      check.problem = path + " cannot be read: " + std::strerror(error);
      return check;
    }
    return fault(1, "is missing: the file is empty, not even the header is there");
  }
  // The line end is tested by itself, since Next strips it and a header ending in a bare LF would
  // compare equal.
  if (a + "\r\n" != JournalHeaderLine() || a_end != LineReader::End::CrLf)
    return fault(1, StartsWith(a, "run,started,")
                        ? "is the header of a version 1 journal (the panel keeps such a file as "
                          "journal.v1.csv)"
                        : "(the header) was changed: it is not the version 2 header");
  // The -1 matches no row: a run 0 would be needed to follow it, and such a row is refused earlier
  // as not being of version 2.
  long a_id = 0, before_a_id = -1;  // the runs of the two lines before x (0: the header)
  std::string a_sum = Sha256Hex(a + "\r\n"), before_a_sum;
  bool have_x = lines.Next(&x, &x_end, &error);
  size_t at = 2;  // x's line
  while (have_x) {
    const bool have_b = lines.Next(&b, &b_end, &error);
    // Leaves before x is judged, as a failed read can make a whole line look cut.
    if (error) break;
    const std::vector<std::string> f = SplitJournalLine(x);
    const JournalRow r = JournalRowOf(f);
    std::string wrong;
    if (x_end == LineReader::End::Cut)
      wrong =
          "is cut short (a torn row, a write cut off; the panel sets it aside at its next "
          "start)";
    else if (x_end != LineReader::End::CrLf)
      wrong = "was changed: its line does not end in CR LF";
    else if (f.size() != kJournalColumnCount)
      wrong = "was changed: it has " + std::to_string(f.size()) + " fields, not " +
              std::to_string(kJournalColumnCount);
    else if (f[0] != "2" || r.run == 0 || !OneOf(r.operation, kJournalOperationWords) ||
             !OneOf(r.result, kResults) || !IsDigest(r.prev_sha256))
      wrong = "was changed: it is not a version 2 row";
    // The checksum covers the line end, which Next took off, so it is put back first.
    const std::string x_line = x + (x_end == LineReader::End::CrLf ? "\r\n" : "\n");
    const bool linked = wrong.empty() && r.run == a_id + 1 && r.prev_sha256 == a_sum;
    if (!linked) {
      const JournalRow next = JournalRowOf(SplitJournalLine(b));
      const std::string here = "(run " + (f.size() > 1 ? f[1] : std::string("?")) + ")";
      if (x_end == LineReader::End::Cut) return fault(at, wrong);
      // Asked before x's own faults are named: if b carries on from a in number and checksum, x is
      // the extra line, whatever it holds.
      if (have_b && next.run == a_id + 1 && next.prev_sha256 == a_sum)
        return fault(at, here + " was inserted: the row after it follows on from line " +
                             std::to_string(at - 1));
      if (!wrong.empty()) return fault(at, here + " " + wrong);
      // Here x carries on from the line before a, so a is the extra one, though it was accepted a
      // step ago.
      if (r.run == before_a_id + 1 && r.prev_sha256 == before_a_sum)
        return fault(at - 1, "(" + RunName(a_id) + ") was inserted: line " + std::to_string(at) +
                                 " follows on from line " + std::to_string(at - 2));
      // The number follows on but the checksum does not: x was written after a different text of
      // a, so the line named is a.
      if (r.run == a_id + 1)
        return fault(at - 1, "(" + RunName(a_id) + ") was changed: line " + std::to_string(at) +
                                 " holds another checksum of it");
      if (r.run > a_id + 1) {
        // With runs 4, 9 and 6 in a row, b has the number due after x, so no row is missing there;
        // if b's checksum of x differs too, it was x that changed.
        if (have_b && next.run == a_id + 2 && next.prev_sha256 != Sha256Hex(x_line))
          return fault(at,
                       here + " was changed: its run number is not " + std::to_string(a_id + 1));
        // After run 4, a row of run 6 gives "run 5", and one of run 8 gives "runs 5 to 7".
        const std::string gone = r.run == a_id + 2 ? "run " + std::to_string(a_id + 1)
                                                   : "runs " + std::to_string(a_id + 1) + " to " +
                                                         std::to_string(r.run - 1);
        return fault(
            at, here + ": " + gone + (r.run == a_id + 2 ? " was" : " were") + " removed before it");
      }
      // What is left is a number no higher than the last accepted, such as run 3 after run 7.
      return fault(at,
                   here + " was inserted: its run number comes after run " + std::to_string(a_id));
    }
    ++check.rows;
    // Moves the window on by one line: a's number and checksum step back before x's take their
    // place. The swap leaves the old x in b, which the next read clears.
    before_a_id = a_id;
    before_a_sum = a_sum;
    a_id = r.run;
    a_sum = Sha256Hex(x_line);
    x.swap(b);
    x_end = b_end;
    have_x = have_b;
    ++at;
  }
  if (error) {
    check.problem = path + " cannot be read: " + std::strerror(error);
    return check;
  }
  // Reached only when every line was accepted; a journal of the header alone is whole with 0 rows.
  check.whole = true;
  return check;
}

}  // namespace gm
