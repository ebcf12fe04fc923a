// The run journal's rows: taken at an operation's start, appended whole at its end, the chain
// carried on from the file's last whole row.
#include "marking/run_journal.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>

#include "core/machine_state.h"
#include "core/sha256.h"
#include "files/file_errors.h"
#include "files/paths.h"
#include "files/replace_file.h"
#include "files/runtime_error.h"
#include "marking/run_settings.h"
#include "motion/delay.h"

namespace gm {

namespace {

// How far back a row's links (stone, the run resumed, the frame) are looked for.
constexpr size_t kLinkSearchBytes = size_t{4} << 20;
constexpr size_t kLargestOpenRuns = size_t{1} << 20;
// A tail to set aside is one cut row: a longer one is not a journal's.
constexpr size_t kLargestTornTail = size_t{1} << 20;

std::string g_path;
std::function<void(const std::string&)> g_report;
bool g_troubled = false;
std::string g_station, g_operator, g_version;
std::map<long, JournalRow> g_open;  // the operations running in this process, by handle
long g_next_handle = 1;

// The file as this process last left it: its last row's number and checksum, while the file is
// the same one at the same size.
struct Tail {
  bool known = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  long last_run = 0;
  std::string last_sum;
};
Tail g_tail;

void Say(const std::string& text) {
  if (g_troubled) return;
  g_troubled = true;
  if (g_report)
    g_report(text);
  else
    std::fprintf(stderr, "girdlemark: %s\n", text.c_str());
}

std::string Errno(int e) {
  return std::strerror(e);
}

bool StartsWith(const std::string& text, const std::string& head) {
  return text.compare(0, head.size(), head) == 0;
}

// The journal's files are the program's own: a link or another user's file is not written.
std::string NotOurs(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return std::string(FileKindName(st.st_mode)) + ", not a regular file";
  if (st.st_uid != ::geteuid() && st.st_uid != 0) return "it belongs to another user";
  return {};
}

// Opens one of the journal's files without following a link; -1 with *problem.
int OpenOwn(const std::string& path, int flags, std::string* problem) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      *problem = "it is a symbolic link";
      return -1;
    }
    if (!S_ISREG(st.st_mode)) {
      *problem = std::string(FileKindName(st.st_mode)) + ", not a regular file";
      return -1;
    }
  }
  const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) {
    *problem = Errno(errno);
    return -1;
  }
  if (::fstat(fd, &st) != 0 || !(*problem = NotOurs(st)).empty()) {
    if (problem->empty()) *problem = Errno(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

bool ReadAt(int fd, off_t at, size_t size, std::string* bytes) {
  bytes->assign(size, '\0');
  size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd, bytes->data() + done, size - done, at + off_t(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += size_t(got);
  }
  return true;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += size_t(put);
  }
  return true;
}

void SyncFolderOf(const std::string& path) {
  const int dir = ::open(ParentFolder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  ::fsync(dir);
  ::close(dir);
}

// Where the file's last line begins, the file ending at `end` just after a line end; the bytes
// of that line in *line.
bool LastLine(int fd, off_t end, std::string* line) {
  off_t from = end - 1;  // the final '\n'
  std::string chunk;
  line->clear();
  while (from > 0) {
    const size_t take = size_t(std::min<off_t>(from, 4096));
    if (!ReadAt(fd, from - off_t(take), take, &chunk)) return false;
    const size_t k = chunk.rfind('\n');
    if (k != std::string::npos) {
      from = from - off_t(take) + off_t(k) + 1;
      break;
    }
    from -= off_t(take);
    if (end - from > off_t(kLargestOpenRuns)) return false;
  }
  return ReadAt(fd, from, size_t(end - from), line);
}

// Moves the bytes after the last whole row (a write cut by a power loss or a crash) to the
// ".torn" file and cuts the journal back to its whole rows. Returns what to say, or a problem.
bool SetTornTailAside(const std::string& path, int fd, off_t size, std::string* said) {
  off_t whole = size;
  std::string chunk;
  while (whole > 0) {
    const size_t take = size_t(std::min<off_t>(whole, 4096));
    if (!ReadAt(fd, whole - off_t(take), take, &chunk)) break;
    const size_t k = chunk.rfind('\n');
    if (k != std::string::npos) {
      whole = whole - off_t(take) + off_t(k) + 1;
      break;
    }
    whole -= off_t(take);
    if (size - whole > off_t(kLargestTornTail)) {
      *said = "the journal " + path + " ends in " + std::to_string(size - whole) +
              " bytes that are no row; nothing is added to it";
      return false;
    }
  }
  std::string torn;
  if (!ReadAt(fd, whole, size_t(size - whole), &torn)) {
    *said = "the journal " + path + " cannot be read: " + Errno(errno);
    return false;
  }
  const std::string aside = JournalTornPath(path);
  std::string problem;
  const int out = OpenOwn(aside, O_WRONLY | O_APPEND | O_CREAT, &problem);
  if (out < 0) {
    *said = "the torn last row of the journal " + path + " cannot be set aside in " + aside + ": " +
            problem + "; nothing is added to the journal";
    return false;
  }
  const bool kept = WriteAll(out, torn + "\r\n") && ::fdatasync(out) == 0;
  const int e = errno;
  ::close(out);
  if (!kept || ::ftruncate(fd, whole) != 0 || ::fdatasync(fd) != 0) {
    *said = "the torn last row of the journal " + path + " cannot be set aside in " + aside + ": " +
            Errno(kept ? errno : e) + "; nothing is added to the journal";
    return false;
  }
  *said = "the journal " + path + " ended in a torn row (" + std::to_string(torn.size()) +
          " bytes, a write cut short); it is kept in " + aside +
          " and the journal goes on from its last whole row";
  return true;
}

// A version 1 journal (two lines per operation) is kept as it is under its own name.
bool KeepVersion1(const std::string& path, std::string* said) {
  std::string target = JournalVersion1Path(path);
  for (int n = 2; n < 100; ++n) {
    if (::link(path.c_str(), target.c_str()) == 0) {
      if (::unlink(path.c_str()) != 0) {
        *said = "the version 1 journal " + path + " cannot be moved: " + Errno(errno);
        return false;
      }
      SyncFolderOf(path);
      *said = "the journal " + path + " was of version 1; it is kept as " + target +
              " and a version 2 journal begins";
      return true;
    }
    if (errno != EEXIST) break;
    const std::string v1 = JournalVersion1Path(path);
    target = v1.substr(0, v1.size() - 4) + "." + std::to_string(n) + ".csv";
  }
  *said = "the version 1 journal " + path + " cannot be kept as " + target + ": " + Errno(errno) +
          "; nothing is added to it";
  return false;
}

// Opens the journal to append, looks at what it holds when this process does not know it yet
// (a version 1 file, a torn row, the last row's number and checksum). -1 with *problem.
int OpenForRow(const std::string& path, std::string* problem, std::string* said,
               bool create = true) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = OpenOwn(path, O_RDWR | O_APPEND | (create ? O_CREAT : 0), problem);
    if (fd < 0) return -1;
    struct stat st {};
    ::fstat(fd, &st);
    if (g_tail.known && g_tail.dev == st.st_dev && g_tail.ino == st.st_ino &&
        g_tail.size == st.st_size)
      return fd;
    g_tail = {};
    std::string bytes;
    if (st.st_size > 0 && (!ReadAt(fd, st.st_size - 1, 1, &bytes) || bytes != "\n")) {
      std::string words;
      const bool set_aside = SetTornTailAside(path, fd, st.st_size, &words);
      if (!words.empty()) *said += (said->empty() ? "" : "; ") + words;
      if (!set_aside) {
        ::close(fd);
        *problem = "its last row is torn";
        return -1;
      }
      ::fstat(fd, &st);
    }
    const std::string& header = JournalHeaderLine();
    if (st.st_size == 0) {
      g_tail = {true, st.st_dev, st.st_ino, 0, 0, Sha256Hex(header)};
      return fd;
    }
    ReadAt(fd, 0, std::min<size_t>(header.size(), size_t(st.st_size)), &bytes);
    if (bytes != header) {
      ::close(fd);
      if (StartsWith(bytes, "run,started,")) {
        std::string words;
        const bool kept = KeepVersion1(path, &words);
        *said += (said->empty() ? "" : "; ") + words;
        if (kept) continue;
        *problem = "it is a version 1 journal";
        return -1;
      }
      *problem = "its first line is not the header of a version 2 journal; it is left as it is";
      return -1;
    }
    std::string line;
    if (!LastLine(fd, st.st_size, &line)) {
      ::close(fd);
      *problem = "its last row cannot be read: " + Errno(errno);
      return -1;
    }
    long last = 0;
    if (line != header) {
      const std::vector<std::string> fields = SplitJournalLine(line.substr(0, line.size() - 2));
      last = JournalRowOf(fields).run;
      if (fields[0] != "2" || last == 0) {
        ::close(fd);
        *problem = "its last line is not a row of version 2 (see girdlemark-path journal verify)";
        return -1;
      }
    }
    g_tail = {true, st.st_dev, st.st_ino, st.st_size, last, Sha256Hex(line)};
    return fd;
  }
  return -1;
}

void Tell(const std::string& said) {
  if (said.empty()) return;
  if (g_report)
    g_report(said);
  else
    std::fprintf(stderr, "girdlemark: %s\n", said.c_str());
}

// Appends the row with the next run number and the previous line's checksum, in one write, and
// syncs it. Returns the run number, 0 when it could not (said once); *said gets what was found
// on the way (a torn row, a version 1 file) for the caller to tell.
long Append(JournalRow row, std::string* said) {
  const std::string path = JournalPath();
  std::string problem;
  const int fd = OpenForRow(path, &problem, said);
  if (fd < 0) {
    Say("the journal " + path + " cannot be written: " + problem +
        "; the operations are not journaled");
    return 0;
  }
  row.run = g_tail.last_run + 1;
  row.prev_sha256 = g_tail.last_sum;
  const std::string line = JournalLine(row);
  const bool created = g_tail.size == 0;
  const std::string bytes = (created ? JournalHeaderLine() : std::string()) + line;
  bool done = WriteAll(fd, bytes);
  int e = errno;
  if (done && ::fdatasync(fd) != 0) {
    done = false;
    e = errno;
  }
  if (!done) {
    // A row cut short is taken back, so that the next one follows the last whole row.
    if (::ftruncate(fd, g_tail.size) != 0) g_tail.known = false;
    ::close(fd);
    Say("the journal " + path + " cannot be written: " + Errno(e) +
        "; the operations are not journaled");
    return 0;
  }
  ::close(fd);
  if (created) SyncFolderOf(path);
  g_tail.size += off_t(bytes.size());
  g_tail.last_run = row.run;
  g_tail.last_sum = Sha256Hex(line);
  return row.run;
}

// The operations running, as the lines of the ".open" file; the file goes when none is left.
void KeepOpenRuns() {
  const std::string path = JournalOpenRunsPath(JournalPath());
  try {
    if (g_open.empty()) {
      if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        Say("the journal's list of running operations " + path +
            " cannot be removed: " + Errno(errno));
      return;
    }
    std::string bytes;
    for (const auto& [handle, row] : g_open) {
      JournalRow kept = row;
      kept.run = handle;
      bytes += JournalLine(kept);
    }
    ReplaceFileWith(path, bytes, 0644);
  } catch (const RuntimeError& e) {
    Say("the journal's list of running operations " + path +
        " cannot be written: " + (e.detail().empty() ? std::string(e.what()) : e.detail()) +
        "; an operation killed now gets no row");
  }
}

std::vector<JournalRow> ReadOpenRuns(const std::string& journal, std::string* problem) {
  const std::string path = JournalOpenRunsPath(journal);
  std::vector<JournalRow> rows;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return rows;
  const int fd = OpenOwn(path, O_RDONLY, problem);
  if (fd < 0) {
    *problem = path + " cannot be read: " + *problem;
    return rows;
  }
  ::fstat(fd, &st);
  std::string bytes;
  const bool read =
      st.st_size <= off_t(kLargestOpenRuns) && ReadAt(fd, 0, size_t(st.st_size), &bytes);
  ::close(fd);
  if (!read) {
    *problem = path + " cannot be read";
    return rows;
  }
  for (size_t at = 0; at < bytes.size();) {
    const size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) break;  // a line cut short is no operation's
    const std::vector<std::string> fields = SplitJournalLine(bytes.substr(at, end - at));
    if (fields[0] == "2") rows.push_back(JournalRowOf(fields));
    at = end + 2;
  }
  return rows;
}

std::string FileSum(const std::string& path) {
  std::string problem;
  return Sha256OfFile(path, &problem);
}

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  return text;
}

bool IsMarking(const std::string& operation) {
  return operation == "mark" || operation == "get_data_and_mark" || operation == "resume";
}

// From the rows before it: the stone of the point file a run used, the frame of that point file
// made since the last marking run, the stopped run a resume takes up.
void LinkToEarlierRows(JournalRow* row) {
  if (row->points_sha256.empty() || row->operation == "park" || row->operation == "home" ||
      row->operation == "rotate_and_mark")
    return;
  bool past_marking = false;
  std::string problem;
  ReadJournalBackwards(
      JournalPath(), kLinkSearchBytes,
      [&](const JournalRow& earlier) {
        const bool same = earlier.points_sha256 == row->points_sha256;
        if (!past_marking) {
          if (earlier.operation == "frame" && same && earlier.result == "completed" &&
              row->framed_run.empty() && IsMarking(row->operation))
            row->framed_run = std::to_string(earlier.run);
          if (IsMarking(earlier.operation) && earlier.result != "refused") {
            past_marking = true;
            if (row->operation == "resume" && same && earlier.result == "stopped")
              row->resumes_run = std::to_string(earlier.run);
          }
        }
        if (row->stone.empty() && same && !earlier.stone.empty()) row->stone = earlier.stone;
        return !(past_marking && !row->stone.empty());
      },
      &problem);
}

}  // namespace

void SetJournalPath(const std::string& path) {
  g_path = path;
  g_tail = {};
}

std::string JournalPath() {
  return g_path.empty() ? ProgramFile(kJournalFileName) : g_path;
}

std::string JournalOpenRunsPath(const std::string& journal) {
  return journal + ".open";
}

std::string JournalTornPath(const std::string& journal) {
  return journal + ".torn";
}

std::string JournalVersion1Path(const std::string& journal) {
  const size_t dot = journal.rfind('.');
  const size_t slash = journal.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return journal + ".v1.csv";
  return journal.substr(0, dot) + ".v1" + journal.substr(dot);
}

void SetJournalIdentity(const std::string& station, const std::string& operator_name,
                        const std::string& program_version) {
  g_station = station;
  g_operator = operator_name;
  g_version = program_version;
}

std::string DefaultJournalStation() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "unknown";
  return name;
}

std::string DefaultJournalOperator() {
  char name[256] = {};
  if (::getlogin_r(name, sizeof name) == 0 && name[0]) return name;
  if (const struct passwd* user = ::getpwuid(::getuid())) return user->pw_name;
  return "uid " + std::to_string(::getuid());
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
  g_station.clear();
  g_operator.clear();
  g_version.clear();
  g_open.clear();
  g_next_handle = 1;
  g_tail = {};
}

long JournalStarted(JournalOperation operation, const std::string& stone,
                    const std::string& point_file) {
  const MachineState& m = Machine();
  JournalRow row;
  row.started = JournalTimeNow();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  const long offset = local.tm_gmtoff / 60;
  char zone[48];
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', std::labs(offset) / 60,
                std::labs(offset) % 60);
  row.utc_offset = zone;
  row.operation = JournalOperationName(operation);
  row.station = g_station;
  row.operator_name = g_operator;
  row.program_version = g_version;
  row.stone = stone;
  row.point_file = point_file;
  if (operation == JournalOperation::GetDataAndMark) {
    row.export_path = MapWindowsPath(kExportPath);
    // The journal names the file wherever it is read from.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(row.export_path, error);
    if (!error) row.export_path = absolute.lexically_normal().string();
    row.export_sha256 = FileSum(row.export_path);
    if (row.stone.empty()) row.stone = ExportStoneId(row.export_path);
  }
  if (!point_file.empty()) row.points_sha256 = FileSum(MapWindowsPath(point_file));
  row.para_sha256 = FileSum(ProgramFile(kParameterFileName));
  row.laser_dwell = m.LaserDwell.LabelText();
  row.mark_delay = m.MarkDelay.LabelText();
  row.rotation_delay = m.RotDelaySetting.LabelText();
  row.laser_inverted = m.LaserInverted.LabelText();
  char pass[32];
  std::snprintf(pass, sizeof pass, "%g", PassTime());
  row.pass_time = PassTime() == 0 ? std::string("raw") : std::string(pass);
  row.segment_rounding =
      CurrentMarkingRunSettings().rounding == SegmentRounding::Carried ? "carried" : "per-segment";
  const long handle = g_next_handle++;
  g_open[handle] = row;
  KeepOpenRuns();
  return handle;
}

long JournalEnded(long run, const JournalRow& end) {
  if (run == 0) return 0;
  JournalRow row;
  auto open = g_open.find(run);
  if (open != g_open.end()) {
    row = open->second;
    g_open.erase(open);
  } else {
    row.station = g_station;
    row.operator_name = g_operator;
    row.program_version = g_version;
  }
  if (!end.operation.empty()) row.operation = end.operation;
  if (!end.stone.empty()) row.stone = end.stone;
  if (!end.point_file.empty()) row.point_file = end.point_file;
  row.records = end.records;
  row.marks = end.marks;
  row.laser_on_s = end.laser_on_s;
  row.deviation_um = end.deviation_um;
  if (!end.resumes_run.empty()) row.resumes_run = end.resumes_run;
  if (!end.framed_run.empty()) row.framed_run = end.framed_run;
  if (end.result_detail.empty()) {
    SplitJournalResult(Trimmed(end.result), end.records, &row.result, &row.result_detail);
  } else {
    row.result = end.result;
    row.result_detail = end.result_detail;
  }
  row.ended = JournalTimeNow();
  // The point file the run marked (a Get Data and MARK writes it after its start).
  if (!row.point_file.empty()) row.points_sha256 = FileSum(MapWindowsPath(row.point_file));
  LinkToEarlierRows(&row);
  std::string said;
  const long number = Append(row, &said);
  Tell(said);
  KeepOpenRuns();
  return number;
}

std::string JournalAbnormalEnds() {
  std::string said, problem;
  const std::string path = JournalPath();
  const std::vector<JournalRow> left = ReadOpenRuns(path, &problem);
  if (!problem.empty()) Say(problem);
  // Looks at the file (version 1, a torn row) even when no operation was left running.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    std::string trouble;
    const int fd = OpenForRow(path, &trouble, &said, false);
    if (fd >= 0)
      ::close(fd);
    else if (!trouble.empty())
      Say("the journal " + path + " cannot be written: " + trouble +
          "; the operations are not journaled");
  }
  for (JournalRow row : left) {
    row.result = "abnormal_end";
    row.result_detail = "found at the next start";
    row.ended.clear();
    LinkToEarlierRows(&row);
    if (Append(row, &said) == 0) return said;
  }
  if (problem.empty() && ::unlink(JournalOpenRunsPath(path).c_str()) != 0 && errno != ENOENT)
    Say("the journal's list of running operations " + JournalOpenRunsPath(path) +
        " cannot be removed: " + Errno(errno));
  return said;
}

std::vector<JournalRow> ReadJournalRuns(size_t count, std::string* problem) {
  std::vector<JournalRow> rows;
  const std::string path = JournalPath();
  ReadJournalBackwards(
      path, SIZE_MAX,
      [&](const JournalRow& row) {
        rows.push_back(row);
        return rows.size() < count;
      },
      problem);
  std::reverse(rows.begin(), rows.end());
  std::string open_problem;
  for (JournalRow row : ReadOpenRuns(path, &open_problem)) {
    row.run = 0;
    row.result.clear();
    row.result_detail.clear();
    rows.push_back(row);
  }
  if (problem->empty()) *problem = open_problem;
  return rows;
}

std::string JournalTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string ExportStoneId(const std::string& path) {
  int fd = -1;
  try {
    fd = OpenRegularFileForReading(path);
  } catch (const RuntimeError&) {
    return {};
  }
  // Line by line through a buffer of its own: an export may be megabytes long.
  const std::string id_key = "Stone_id=", name_key = "Stone_name=";
  std::string id, name, line;
  char buffer[1 << 15];
  auto take = [&] {
    if (line.compare(0, id_key.size(), id_key) == 0)
      id = Trimmed(line.substr(id_key.size()));
    else if (name.empty() && line.compare(0, name_key.size(), name_key) == 0)
      name = Trimmed(line.substr(name_key.size()));
    line.clear();
  };
  while (id.empty()) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (ssize_t i = 0; i < got && id.empty(); ++i) {
      const char c = buffer[i];
      if (c == '\r' || c == '\n')
        take();
      else if (line.size() < 4096)
        line += c;
    }
  }
  if (id.empty()) take();
  ::close(fd);
  return id.empty() ? name : id;
}

}  // namespace gm
