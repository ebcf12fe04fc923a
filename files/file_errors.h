// The platform's error for a failed open, read or write, from the system's error number; and the
// one way a file is opened for reading, which takes regular files only and never blocks in the
// open (a named pipe with no writer, a device).
#pragma once

#include <sys/types.h>

#include <string>

#include "files/runtime_error.h"

namespace gm {

// For an open of `path` that failed with `errno_value`: file not found, path not found, or
// path/file access error.
RuntimeError OpenError(const std::string& path, int errno_value);
// For a write to `path` that failed: disk full or path/file access error.
RuntimeError WriteError(const std::string& path, int errno_value);

// What a file of this mode is, in words: "a folder", "a named pipe", "a character device",
// "a block device", "a socket", "a symbolic link", "a regular file".
const char* FileKindName(mode_t mode);
// What stands at `path` (links followed) when it is there and is not a regular file ("a named
// pipe"); empty for a regular file or nothing there.
std::string NotRegularFileAt(const std::string& path);
// The refusal of a file that is not a regular file: path/file access error (75) naming `path`,
// with the detail "<kind>, not a regular file".
RuntimeError NotRegularFileError(const std::string& path, const std::string& kind);

// Opens `path` for reading and returns the descriptor (blocking reads from then on). Anything but
// a regular file is refused before it is opened, and again after, should it have been swapped
// in between: the open itself does not wait for a named pipe's writer nor lock up on a device.
// Failures as OpenError and NotRegularFileError. With `follow_links` false a link at `path`
// itself is not followed (ELOOP, "Too many levels of symbolic links").
int OpenRegularFileForReading(const std::string& path, bool follow_links = true);

}  // namespace gm
