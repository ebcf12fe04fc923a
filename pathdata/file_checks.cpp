// Existence checks that report in plain words which file or folder is missing.
#include "pathdata/file_checks.h"

#include <sys/stat.h>

#include <cerrno>

#include "files/file_errors.h"
#include "files/paths.h"

namespace gm {

void RequireFile(const std::string& path, const std::string& what) {
  if (FileExists(path)) return;
  if (FolderExists(path))
    throw RuntimeError(ErrorCode::PathFileAccessError, path,
                       what + " is a folder, not a file: " + path);
  const std::string kind = NotRegularFileAt(path);
  if (!kind.empty())
    throw RuntimeError(ErrorCode::PathFileAccessError, path,
                       what + " " + path + " is " + kind + ", not a regular file");
  // Not found only when it is not there: a folder on the way that may not be entered says so.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 && errno != ENOENT && errno != ENOTDIR)
    throw Unreadable(OpenError(path, errno), path, what);
  std::string folder = ParentFolder(path);
  if (!FolderExists(folder))
    throw RuntimeError(ErrorCode::PathNotFound, path,
                       what + " not found: " + path + " (no folder " + folder + ")");
  throw RuntimeError(ErrorCode::FileNotFound, path, what + " not found: " + path);
}

void RequireFolderFor(const std::string& path, const std::string& what) {
  std::string folder = ParentFolder(path);
  if (!FolderExists(folder))
    throw RuntimeError(ErrorCode::PathNotFound, folder,
                       "Folder not found: " + folder + " (cannot write " + what + " " + path + ")");
}

RuntimeError Unreadable(const RuntimeError& e, const std::string& path, const std::string& what) {
  // A report that names the file already (RequireFile's) stays as it is.
  if (e.detail().find(path) != std::string::npos) return e;
  std::string reason = e.detail().empty() ? ErrorName(e.code()) : e.detail();
  return RuntimeError(e.code(), path, what + " " + path + " cannot be read: " + reason);
}

RuntimeError WithContext(const RuntimeError& e, const std::string& context) {
  std::string detail = e.detail().empty() ? ErrorName(e.code()) : e.detail();
  return RuntimeError(e.code(), e.subject(), context + ": " + detail);
}

}  // namespace gm
