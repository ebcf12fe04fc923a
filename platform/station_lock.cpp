// The lock files of the program folder and the ports.
#include "platform/station_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace gm {

namespace {

// The lock files held, with their descriptors: a descriptor of a locked file must stay open,
// since closing any descriptor of the file would drop the process's lock on it.
struct HeldLock {
  std::string path;
  int fd;
  dev_t device;
  ino_t inode;
};
std::vector<HeldLock>& Held() {
  static std::vector<HeldLock> held;
  return held;
}

struct flock WholeFile(short type) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return lock;
}

}  // namespace

LockOutcome LockForLife(const std::string& lock_path) {
  LockOutcome outcome;
  struct stat named;
  for (const HeldLock& held : Held())
    if (::stat(lock_path.c_str(), &named) == 0 && named.st_dev == held.device &&
        named.st_ino == held.inode) {
      outcome.taken = true;
      return outcome;
    }
  // A panel that ends removes its lock file while it holds it: a file locked here after that
  // is no longer the one the path names, and the lock is taken again on the file it names now.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
      outcome.error = std::strerror(errno);
      return outcome;
    }
    struct stat opened;
    if (::fstat(fd, &opened) == 0 && opened.st_uid == ::geteuid()) ::fchmod(fd, 0666);  // umask
    struct flock lock = WholeFile(F_WRLCK);
    if (::fcntl(fd, F_SETLK, &lock) != 0) {
      const int error = errno;
      struct flock holder = WholeFile(F_WRLCK);
      const bool held_elsewhere = (error == EACCES || error == EAGAIN) &&
                                  ::fcntl(fd, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK;
      ::close(fd);
      if (error == EACCES || error == EAGAIN) {
        if (!held_elsewhere) continue;  // released meanwhile
        outcome.holder = holder.l_pid > 0 ? holder.l_pid : 0;
        return outcome;
      }
      outcome.error = std::strerror(error);
      return outcome;
    }
    if (::fstat(fd, &opened) == 0 && ::stat(lock_path.c_str(), &named) == 0 &&
        named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
      Held().push_back({lock_path, fd, opened.st_dev, opened.st_ino});
      outcome.taken = true;
      return outcome;
    }
    ::close(fd);
  }
  outcome.error = "the lock file keeps being replaced";
  return outcome;
}

void RemoveHeldLockFiles() {
  for (const HeldLock& held : Held()) ::unlink(held.path.c_str());
}

}  // namespace gm
