// The platform's error for a failed open or write, from the system's error number.
#pragma once

#include <string>

#include "platform/runtime_error.h"

namespace gm {

// For an open of `path` that failed with `errno_value`: file not found, path not found, or
// path/file access error.
RuntimeError OpenError(const std::string& path, int errno_value);
// For a write to `path` that failed: disk full or path/file access error.
RuntimeError WriteError(const std::string& path, int errno_value);

}  // namespace gm
