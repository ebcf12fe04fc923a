// Keeps a second panel off a program folder or a port: an exclusive POSIX record lock (fcntl
// F_SETLK) on a lock file, held by an open descriptor of this process for the rest of its life.
// The kernel drops it when the process ends in any way, kill -9 included, so no lock is ever left
// behind; a child the process forks does not inherit it. The lock files this process holds are
// removed as it ends normally (a file left by a killed panel is taken over by the next one).
#pragma once

#include <sys/types.h>

#include <string>

namespace gm {

struct LockOutcome {
  bool taken = false;
  pid_t holder = 0;   // when not taken and held elsewhere: that process (0 when not visible here)
  std::string error;  // when the lock file could not be made or locked: why
};

// Locks `lock_path`, made (readable and writable by every user, so that any user's panel can
// lock it) when missing. A lock file this process already holds is taken again.
LockOutcome LockForLife(const std::string& lock_path);

// Removes the lock files this process holds, still holding them (the end of the process).
void RemoveHeldLockFiles();

}  // namespace gm
