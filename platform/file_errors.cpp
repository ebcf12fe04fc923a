// Open and write failures as the platform's errors.
#include "platform/file_errors.h"

#include <cerrno>
#include <cstring>

#include "platform/paths.h"

namespace gm {

RuntimeError OpenError(const std::string& path, int errno_value) {
  // The text is copied at once, as strerror's buffer may be overwritten by a later call.
  std::string reason = std::strerror(errno_value);
  switch (errno_value) {
    case ENOENT:
      // ENOENT stands for a missing file or a missing folder alike; looking up the parent folder
      // tells them apart.
      if (!FolderExists(ParentFolder(path)))
        return RuntimeError(ErrorCode::PathNotFound, path, reason);
      return RuntimeError(ErrorCode::FileNotFound, path);
    case ENOTDIR:
      return RuntimeError(ErrorCode::PathNotFound, path, reason);
    default:
      return RuntimeError(ErrorCode::PathFileAccessError, path, reason);
  }
}

RuntimeError WriteError(const std::string& path, int errno_value) {
  // Only ENOSPC counts as a full disk; an exceeded quota (EDQUOT) becomes an access error with the
  // system's text.
  if (errno_value == ENOSPC) return RuntimeError(ErrorCode::DiskFull, path);
  return RuntimeError(ErrorCode::PathFileAccessError, path, std::strerror(errno_value));
}

}  // namespace gm
