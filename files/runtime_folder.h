// The folder where this program keeps the names that no other user may make or replace: the
// status block and the locks of the ports. The panel runs as root for /dev/port, so a name in a
// folder every user can write (/dev/shm, /run/lock, /tmp) could be planted there before it.
//
// GIRDLEMARK_RUNTIME_DIR when set (tests, several stations kept apart); else for root
// /run/girdlemark (made 0755 by root, emptied at boot with /run); else, or when /run cannot take
// it, the user's runtime folder XDG_RUNTIME_DIR. The folder must be a folder (no link), belong to
// the process's effective user and be writable by no one else; otherwise none is used and the
// reason is given.
#pragma once

#include <string>

namespace gm {

// The folder, or empty with `why` set ("XDG_RUNTIME_DIR is not set", "/run/girdlemark belongs to
// user 1001").
std::string RuntimeFolder(std::string* why);

// Whether process `pid` runs the panel's executable, girdlemark (its /proc/PID/exe, readable for
// a process of this user's or by root). A process that cannot be looked at counts as none.
bool IsGirdlemarkProcess(long pid);

}  // namespace gm
