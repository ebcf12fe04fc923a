// Open, read and write failures as the platform's errors; opening regular files only.
#include "files/file_errors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/paths.h"

namespace gm {

// Turns errno values into RuntimeError objects and opens regular files for reading with a check of
// the file's type on both sides of the open. The builders only return the error;
// OpenRegularFileForReading throws it. It asks NotRegularFileAt about the name first, then judges
// the opened descriptor itself.
RuntimeError OpenError(const std::string& path, int errno_value) {
  std::string reason = std::strerror(errno_value);
  switch (errno_value) {
    case ENOENT:
      // ENOENT alone does not tell a missing file from a missing folder: for "a/b.txt" it is
      // PathNotFound when "a" is not a folder, else FileNotFound.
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
  if (errno_value == ENOSPC) return RuntimeError(ErrorCode::DiskFull, path);
  return RuntimeError(ErrorCode::PathFileAccessError, path, std::strerror(errno_value));
}

const char* FileKindName(mode_t mode) {
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  // Reached only with a mode from lstat; stat and fstat, used here, report what a link leads to.
  if (S_ISLNK(mode)) return "a symbolic link";
  return "a special file";
}

std::string NotRegularFileAt(const std::string& path) {
  struct stat st;
  // Any stat failure gives "" too, so the open that follows reports the cause.
  if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return "";
  return FileKindName(st.st_mode);
}

RuntimeError NotRegularFileError(const std::string& path, const std::string& kind) {
  return RuntimeError(ErrorCode::PathFileAccessError, path, kind + ", not a regular file");
}

int OpenRegularFileForReading(const std::string& path, bool follow_links) {
  std::string kind = NotRegularFileAt(path);
  if (!kind.empty()) throw NotRegularFileError(path, kind);
  // O_NONBLOCK: should a named pipe have taken the file's place since, the open returns at once.
  int fd = ::open(path.c_str(),
                  O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW));
  if (fd < 0) throw OpenError(path, errno);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    // Saved first because close may overwrite errno.
    int error = errno;
    ::close(fd);
    throw OpenError(path, error);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    throw NotRegularFileError(path, FileKindName(st.st_mode));
  }
  int flags = ::fcntl(fd, F_GETFL);
  // The flag was needed for the open only; the caller now owns a blocking descriptor.
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

}  // namespace gm
