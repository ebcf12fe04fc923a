// The lock files of the program folder and the ports.
#include "files/station_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace gm {

namespace {

// The lock files held, with their descriptors: a descriptor of a locked file must stay open, and
// it is the only one this process opens on the file, since closing any descriptor of the file
// would drop all of the process's locks on it.
struct HeldLock {
  std::string path;
  int fd;
  dev_t device;
  ino_t inode;
  bool whole;  // removed at the end
};
std::vector<HeldLock>& Held() {
  static std::vector<HeldLock> held;
  return held;
}

struct flock Range(short type, off_t start, off_t length) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  return lock;
}

// Empty when the opened lock file may be trusted, else why not.
std::string Untrusted(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return "the lock file is not a regular file";
  if (st.st_uid != ::geteuid() && st.st_uid != 0)
    return "the lock file belongs to user " + std::to_string(st.st_uid);
  return {};
}

// Locks the range on `fd`: 0 when taken, else the errno (EAGAIN/EACCES: held elsewhere, its
// holder in `holder`, 0 when released meanwhile).
int LockRange(int fd, off_t start, off_t length, pid_t* holder) {
  struct flock lock = Range(F_WRLCK, start, length);
  if (::fcntl(fd, F_SETLK, &lock) == 0) return 0;
  const int error = errno;
  *holder = 0;
  if (error == EACCES || error == EAGAIN) {
    struct flock other = Range(F_WRLCK, start, length);
    if (::fcntl(fd, F_GETLK, &other) == 0 && other.l_type != F_UNLCK)
      *holder = other.l_pid > 0 ? other.l_pid : -1;
  }
  return error;
}

}  // namespace

LockOutcome LockForLife(const std::string& lock_path, off_t start, off_t length) {
  LockOutcome outcome;
  struct stat named;
  for (const HeldLock& held : Held())
    if (::lstat(lock_path.c_str(), &named) == 0 && named.st_dev == held.device &&
        named.st_ino == held.inode) {
      pid_t holder = 0;
      const int error = LockRange(held.fd, start, length, &holder);
      if (error == 0) {
        outcome.taken = true;
      } else if (holder != 0) {
        outcome.holder = holder > 0 ? holder : 0;
      } else {
        outcome.error = std::strerror(error);
      }
      return outcome;
    }
  // A panel that ends removes its whole-file lock while it holds it: a file locked here after
  // that is no longer the one the path names, and the lock is taken again on the file it names
  // now.
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Never through a link (another user may have planted one where it leads), never waiting on
    // a named pipe or a device; owner-only, whatever stands there is not made wider.
    const int fd =
        ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
      outcome.error =
          errno == ELOOP ? "the lock file is a symbolic link: not followed" : std::strerror(errno);
      return outcome;
    }
    struct stat opened;
    if (::fstat(fd, &opened) != 0) {
      outcome.error = std::strerror(errno);
      ::close(fd);
      return outcome;
    }
    outcome.error = Untrusted(opened);
    if (!outcome.error.empty()) {
      ::close(fd);
      return outcome;
    }
    pid_t holder = 0;
    const int error = LockRange(fd, start, length, &holder);
    if (error != 0) {
      ::close(fd);
      if (error == EACCES || error == EAGAIN) {
        if (holder == 0) continue;  // released meanwhile
        outcome.holder = holder > 0 ? holder : 0;
        return outcome;
      }
      outcome.error = std::strerror(error);
      return outcome;
    }
    if (::lstat(lock_path.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
        named.st_ino == opened.st_ino) {
      Held().push_back({lock_path, fd, opened.st_dev, opened.st_ino, length == 0 && start == 0});
      outcome.taken = true;
      return outcome;
    }
    ::close(fd);
  }
  outcome.error = "the lock file keeps being replaced";
  return outcome;
}

void RemoveHeldLockFiles() {
  for (const HeldLock& held : Held())
    if (held.whole) ::unlink(held.path.c_str());
}

}  // namespace gm
