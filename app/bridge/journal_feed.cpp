/*
 * Keeps a copy of a CSV journal in memory and decides which row goes to the broker next. Two marks
 * steer this: sent_ is the last row handed out, acked_ the last one up to which the rows are
 * confirmed. The caller runs LoadAcked first, then Refresh regularly, and moves rows along with
 * NextToSend, Sent and Acknowledged. Confirmations may come out of order, so taken_ holds those
 * beyond a gap. Refresh also saves acked_, so a crash before the next save leads to repeats, not
 * to lost rows.
 */
#include "app/bridge/journal_feed.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <utility>

#include "files/replace_file.h"

namespace gm {

namespace {

constexpr size_t kMaxJournalBytes = 256u << 20;

// The whole file, when it is a regular one; false with the reason otherwise (none there: empty).
bool ReadRegularFile(const std::string& path, std::string* text, struct stat* st,
                     std::string* problem) {
  text->clear();
  // O_NONBLOCK keeps the open from hanging on a FIFO with no writer; the S_ISREG test below then
  // refuses it.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) *problem = path + ": " + std::strerror(errno);
    return errno == ENOENT;
  }
  if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
    close(fd);
    *problem = path + " is not a regular file";
    return false;
  }
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) {
    text->append(buf, static_cast<size_t>(n));
    if (text->size() > kMaxJournalBytes) {
      close(fd);
      *problem = path + " is larger than 256 MiB";
      return false;
    }
  }
  close(fd);
  return n == 0;
}

}  // namespace

JournalFeed::JournalFeed(std::string path) : path_(std::move(path)) {}

void JournalFeed::LoadAcked(std::string* problem) {
  std::string text;
  struct stat st {};
  if (!ReadRegularFile(acked_path(), &text, &st, problem)) return;
  if (text.empty()) return;
  char* end = nullptr;
  const long long id = std::strtoll(text.c_str(), &end, 10);
  if (id < 0 || end == text.c_str()) {
    *problem = acked_path() + " holds no run id: the whole journal is sent again";
    return;
  }
  acked_ = acked_written_ = sent_ = id;
}

std::vector<const JournalFileRow*> JournalFeed::Refresh(std::string* problem) {
  std::vector<const JournalFileRow*> fresh;
  if (acked_ != acked_written_) WriteAcked(problem);
  struct stat now {};
  if (stat(path_.c_str(), &now) != 0) {
    read_once_ = true;
    return fresh;
  }
  if (read_once_ && now.st_dev == dev_ && now.st_ino == ino_ && now.st_size == size_ &&
      now.st_mtim.tv_sec == mtime_.tv_sec && now.st_mtim.tv_nsec == mtime_.tv_nsec)
    return fresh;
  std::string text;
  struct stat st {};
  if (!ReadRegularFile(path_, &text, &st, problem)) return fresh;
  // The signature comes from the open descriptor and was taken before the reading, so a row
  // appended meanwhile makes the next stat differ and the file is read again.
  dev_ = st.st_dev;
  ino_ = st.st_ino;
  size_ = st.st_size;
  mtime_ = st.st_mtim;
  const int64_t last_before = rows_.empty() ? 0 : rows_.back().run_id;
  std::vector<JournalFileRow> rows = ParseJournal(text, nullptr);
  const int64_t last_now = rows.empty() ? 0 : rows.back().run_id;
  if (last_now < acked_) {
    // Another journal took this one's place (ids start again): all of it is new to the broker.
    *problem = path_ + " now ends at run " + std::to_string(last_now) + ", before the run " +
               std::to_string(acked_) + " acknowledged: a new journal, sent from its start";
    acked_ = sent_ = 0;
    taken_.clear();
  }
  rows_ = std::move(rows);
  // The pointers lead into rows_, so they hold only until a later Refresh replaces it.
  if (read_once_)
    for (const JournalFileRow& r : rows_)
      if (r.run_id > last_before) fresh.push_back(&r);
  read_once_ = true;
  return fresh;
}

const JournalFileRow* JournalFeed::NextToSend() const {
  for (const JournalFileRow& r : rows_)
    if (r.run_id > sent_) return &r;
  return nullptr;
}

void JournalFeed::RestartFromAcked() {
  sent_ = acked_;
  taken_.clear();
}

void JournalFeed::Acknowledged(int64_t run_id, std::string* problem) {
  if (run_id <= acked_) return;
  taken_.insert(run_id);
  // Walks the rows, not the numbers, so gaps in the ids do no harm. With rows 5, 6, 7 and acked_
  // 4, a confirmation of 6 stops at 5 and changes nothing; one of 5 then moves acked_ to 6.
  for (const JournalFileRow& r : rows_) {
    if (r.run_id <= acked_) continue;
    if (!taken_.count(r.run_id)) break;
    acked_ = r.run_id;
  }
  taken_.erase(taken_.begin(), taken_.upper_bound(acked_));
  (void)problem;  // written at the next refresh, a few at a time
}

bool JournalFeed::WriteAcked(std::string* problem) {
  try {
    ReplacementFile file(acked_path(), 0644);
    file.Write(std::to_string(acked_) + "\n");
    file.Commit();
    // Set only after Commit: when writing throws, the two ids stay different and the next Refresh
    // tries again.
    acked_written_ = acked_;
    return true;
  } catch (const std::exception& e) {
    *problem = std::string("the acknowledged run id cannot be kept: ") + e.what();
    return false;
  }
}

std::string JournalFeed::LastStone() const {
  for (auto it = rows_.rbegin(); it != rows_.rend(); ++it) {
    const std::string stone = it->Field("stone");
    if (!stone.empty()) return stone;
  }
  return {};
}

}  // namespace gm
