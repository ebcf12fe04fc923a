// Plain-word checks and reports for the files of the marking data: a file that must exist before
// it is read, the folder a file is to be written into.
#pragma once

#include <string>

#include "files/runtime_error.h"

namespace gm {

// Raises unless `path` is a regular file: "<what> not found: <path>" (53), its folder missing
// (76), a folder where the file should be (75) or a special file there (75, "<what> <path> is a
// named pipe, not a regular file").
void RequireFile(const std::string& path, const std::string& what);
// The failure to open or read `path` in plain words naming it: "<what> <path> cannot be read:
// Permission denied".
RuntimeError Unreadable(const RuntimeError& e, const std::string& path, const std::string& what);
// Raises path not found (76) unless the folder that `path` is to be written into exists.
void RequireFolderFor(const std::string& path, const std::string& what);
// The same error with `detail` put in front of its detail, naming where it happened.
RuntimeError WithContext(const RuntimeError& e, const std::string& context);

}  // namespace gm
