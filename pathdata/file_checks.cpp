// Existence checks that report in plain words which file or folder is missing.
#include "pathdata/file_checks.h"

#include "platform/paths.h"

namespace gm {

void RequireFile(const std::string& path, const std::string& what) {
  if (FileExists(path)) return;
  if (FolderExists(path))
    throw RuntimeError(ErrorCode::PathFileAccessError, path,
                       what + " is a folder, not a file: " + path);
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

RuntimeError WithContext(const RuntimeError& e, const std::string& context) {
  std::string detail = e.detail().empty() ? ErrorName(e.code()) : e.detail();
  return RuntimeError(e.code(), e.subject(), context + ": " + detail);
}

}  // namespace gm
