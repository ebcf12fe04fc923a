// Keeps a second panel off a program folder or a port: an exclusive POSIX record lock (fcntl
// F_SETLK) on a lock file, or on a range of its bytes, held by an open descriptor of this process
// for the rest of its life. The kernel drops it when the process ends in any way, kill -9
// included, so no lock is ever left behind; a child the process forks does not inherit it.
//
// The panel may run as root: a lock file is opened without following a link, is refused unless it
// is a regular file of this user's or root's, is made owner-only (0600: no other user can open
// it to take a lock of its own on it) and its mode is never changed.
#pragma once

#include <sys/types.h>

#include <string>

namespace gm {

struct LockOutcome {
  bool taken = false;
  pid_t holder = 0;   // when not taken and held elsewhere: that process (0 when not visible here)
  std::string error;  // when the lock file could not be made, trusted or locked: why
};

// Locks `length` bytes from `start` of `lock_path` (0 bytes: the whole file), made when missing.
// A range this process already holds is taken again. A whole-file lock's file is removed as the
// process ends normally (a file left by a killed panel is taken over by the next one); a file of
// ranges stays, since other panels may hold other ranges of it.
LockOutcome LockForLife(const std::string& lock_path, off_t start = 0, off_t length = 0);

// Removes the whole-file lock files this process holds, still holding them (the end of the
// process).
void RemoveHeldLockFiles();

}  // namespace gm
