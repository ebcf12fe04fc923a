// Whole-file replacement: the new file beside the old, synced, renamed over it, the folder synced;
// and the table of new files being written, for removal on the way out.
#include "files/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include "files/file_errors.h"
#include "files/paths.h"

namespace gm {

namespace {
bool g_sync_to_disk = true;
}  // namespace

void SyncReplacedFilesToDisk(bool on) {
  g_sync_to_disk = on;
}

namespace {

// The new file's name: the replaced file's with this added.
constexpr const char* kNewSuffix = ".next";
// As many links as the system follows before it gives up on a chain.
constexpr int kMostLinks = 40;

// The new files being written. A name is copied in before its slot is marked used, so a removal
// in between never sees half a name.
constexpr int kMostBeingWritten = 16;
struct Slot {
  volatile std::sig_atomic_t used;
  char path[PATH_MAX];
};
Slot g_being_written[kMostBeingWritten];

bool Holds(int slot, const std::string& path) {
  return slot >= 0 && g_being_written[slot].used && path == g_being_written[slot].path;
}

bool BeingWritten(const std::string& path) {
  for (int i = 0; i < kMostBeingWritten; ++i)
    if (Holds(i, path)) return true;
  return false;
}

// The slot now holding `path`, or -1 when the table is full.
int Enlist(const std::string& path) {
  for (int i = 0; i < kMostBeingWritten; ++i) {
    if (g_being_written[i].used) continue;
    std::memcpy(g_being_written[i].path, path.c_str(), path.size() + 1);
    g_being_written[i].used = 1;
    return i;
  }
  return -1;
}

WriteSignals g_write_signals;  // constant-initialised: set before main by the signal handling

bool SignalNoticed(bool poll) {
  return g_write_signals.noticed && g_write_signals.noticed(poll);
}

// A termination signal ends the program: a file being written since before it is not finished.
// Every write passes the check point, so a long run of them (the conversion's point files) beats
// the guard's heartbeat and takes a signal at once.
bool InterruptedBySignal(bool begun_before_signal) {
  const bool noticed = SignalNoticed(true);
  return begun_before_signal && noticed && !(g_write_signals.closing && g_write_signals.closing());
}

RuntimeError Naming(const RuntimeError& e, const std::string& target) {
  return RuntimeError(e.code(), target, e.detail());
}

long g_program_user = -1;  // -1: the process's effective user

uid_t ProgramUser() {
  return g_program_user >= 0 ? static_cast<uid_t>(g_program_user) : ::geteuid();
}

// Ours, or root's: nobody else could have put it there.
bool Trusted(uid_t owner) {
  return owner == ProgramUser() || owner == 0;
}

[[noreturn]] void RefuseLink(const std::string& target, const std::string& link,
                             const std::string& why) {
  throw RuntimeError(ErrorCode::PathFileAccessError, target,
                     "symbolic link not followed: " + (link == target ? "it" : link) + " " + why);
}

// A link may be followed when neither it nor its folder can be another user's doing: the link
// belongs to the program's user or root, and so does its folder, which no one else may write.
void CheckLink(const std::string& target, const std::string& link, const struct stat& st) {
  if (!Trusted(st.st_uid)) RefuseLink(target, link, "belongs to user " + std::to_string(st.st_uid));
  const std::string folder = ParentFolder(link);
  struct stat held;
  if (::stat(folder.c_str(), &held) != 0) throw OpenError(target, errno);
  if (!Trusted(held.st_uid))
    RefuseLink(target, link,
               "lies in " + folder + ", which belongs to user " + std::to_string(held.st_uid));
  if ((held.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    RefuseLink(target, link, "lies in " + folder + ", which other users may write");
}

// The file at the end of the chain of links that starts at `target` (`target` itself when it is
// no link). A link's relative destination counts from the link's own folder. Every link must
// pass CheckLink, and the file at the end, when there is one, must belong to the program's user
// or root.
std::string EndOfLinks(const std::string& target) {
  std::string path = target;
  for (int links = 0;; ++links) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return path;  // a link to a file not yet there
    if (!S_ISLNK(st.st_mode)) {
      if (links > 0 && !Trusted(st.st_uid))
        RefuseLink(target, target,
                   "leads to " + path + ", which belongs to user " + std::to_string(st.st_uid));
      return path;
    }
    if (links == kMostLinks) throw OpenError(target, ELOOP);
    CheckLink(target, path, st);
    std::string destination(PATH_MAX, '\0');
    ssize_t length = ::readlink(path.c_str(), destination.data(), destination.size());
    if (length < 0) throw OpenError(target, errno);
    if (static_cast<size_t>(length) >= destination.size()) throw OpenError(target, ENAMETOOLONG);
    destination.resize(static_cast<size_t>(length));
    std::string::size_type slash = path.rfind('/');
    if (destination[0] != '/' && slash != std::string::npos)
      destination = path.substr(0, slash + 1) + destination;
    path = destination;
  }
}

// What a killed earlier run left half-made: this writer's own new file beside the file it
// replaces. A link of that name is removed itself (it would stop the new file being made), never
// what it leads to; a folder of that name is left.
void RemoveLeftover(const std::string& temporary) {
  struct stat st;
  if (::lstat(temporary.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
    ::unlink(temporary.c_str());
}

// The rename is on the disk once the folder is. A folder that cannot be synced is left to the
// file system: the new file is complete and in place, and reporting a failed write would be
// wrong.
void SyncFolder(const std::string& folder) {
  if (!g_sync_to_disk) return;
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

void SetWriteSignals(WriteSignals told) {
  g_write_signals = told;
}

void OverrideProgramUserForLinks(long uid) {
  g_program_user = uid;
}

ReplacementFile::ReplacementFile(const std::string& target, int mode)
    : target_(target), begun_before_signal_(!SignalNoticed(false)), buffer_(new char[kBufferSize]) {
  replaced_ = EndOfLinks(target_);
  temporary_ = replaced_ + kNewSuffix;
  if (temporary_.size() >= PATH_MAX) throw OpenError(target_, ENAMETOOLONG);
  struct stat old;
  bool has_old = ::stat(replaced_.c_str(), &old) == 0;
  if (has_old && S_ISDIR(old.st_mode)) throw OpenError(target_, EISDIR);
  if (has_old && !S_ISREG(old.st_mode))
    throw RuntimeError(ErrorCode::PathFileAccessError, target_, "not a regular file");
  // A file this program may not write stays as it is, as a write in place would leave it.
  if (has_old && ::faccessat(AT_FDCWD, replaced_.c_str(), W_OK, AT_EACCESS) != 0)
    throw OpenError(target_, errno);
  if (BeingWritten(temporary_))
    throw RuntimeError(ErrorCode::PathFileAccessError, target_, "already being written");

  RemoveLeftover(temporary_);
  slot_ = Enlist(temporary_);
  if (slot_ < 0)
    throw RuntimeError(ErrorCode::PathFileAccessError, target_,
                       "too many files being written at once");
  fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    int error = errno;
    g_being_written[slot_].used = 0;
    throw Naming(OpenError(replaced_, error), target_);
  }
  if (mode >= 0) {
    ::fchmod(fd_, static_cast<mode_t>(mode) & 07777);
  } else if (has_old) {
    ::fchmod(fd_, old.st_mode & 07777);
  }  // else the new file's mode as created
}

ReplacementFile::~ReplacementFile() {
  if (!committed_) Discard();
}

void ReplacementFile::Fail(int errno_value) {
  if (error_ == 0) error_ = errno_value;
}

void ReplacementFile::WriteOut(const char* data, size_t size) {
  while (size > 0 && !failed()) {
    ssize_t written = ::write(fd_, data, size);
    if (written < 0) {
      if (errno != EINTR) Fail(errno);
      continue;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
}

void ReplacementFile::Drain() {
  WriteOut(buffer_.get(), used_);
  used_ = 0;
}

void ReplacementFile::Write(const char* data, size_t size) {
  if (fd_ < 0 || failed()) return;
  if (InterruptedBySignal(begun_before_signal_)) {
    Fail(EINTR);
    return;
  }
  if (used_ + size > kBufferSize) {
    Drain();
    if (size >= kBufferSize) {  // as large as the buffer: straight to the file
      WriteOut(data, size);
      return;
    }
  }
  std::memcpy(buffer_.get() + used_, data, size);
  used_ += size;
}

void ReplacementFile::Finish() {
  if (finished_) return;
  if (InterruptedBySignal(begun_before_signal_)) Fail(EINTR);
  if (fd_ >= 0) {
    Drain();
    // A full disk may show only here, when the file system places the data.
    if (!failed() && g_sync_to_disk && ::fsync(fd_) != 0) Fail(errno);
    if (::close(fd_) != 0) Fail(errno);
    fd_ = -1;
  }
  if (failed()) {
    Discard();
    throw WriteError(target_, error_);
  }
  finished_ = true;
}

void ReplacementFile::Commit() {
  if (committed_) return;
  Finish();
  if (::rename(temporary_.c_str(), replaced_.c_str()) != 0) {
    Fail(errno);
    finished_ = false;
    Discard();
    throw WriteError(target_, error_);
  }
  committed_ = true;
  if (Holds(slot_, temporary_)) g_being_written[slot_].used = 0;
  SyncFolder(ParentFolder(replaced_));
}

void ReplacementFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // Unless the way out of the program removed it already: the name may be another's by now.
  if (Holds(slot_, temporary_)) {
    ::unlink(temporary_.c_str());
    g_being_written[slot_].used = 0;
  }
  slot_ = -1;
}

std::string TrustedEndOfLinks(const std::string& target) {
  return EndOfLinks(target);
}

void ReplaceFileWith(const std::string& target, std::string_view bytes, int mode) {
  ReplacementFile file(target, mode);
  file.Write(bytes);
  file.Commit();
}

void RemoveFilesBeingWritten() {
  for (Slot& slot : g_being_written) {
    if (!slot.used) continue;
    ::unlink(slot.path);
    slot.used = 0;
  }
}

}  // namespace gm
