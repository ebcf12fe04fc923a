// Write-beside-then-rename replacement of the point files.
#include "pathdata/pending_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pathdata/file_checks.h"
#include "platform/runtime_error.h"

namespace gm {

// Output is built in a ".part" file beside the target and renamed over it by Commit; without a
// successful Commit the destructor deletes that file, and the target keeps its old content.
PendingFile::PendingFile(const std::string& target, const std::string& what)
    : target_(target), temporary_(target + ".part"), what_(what) {
  RequireFolderFor(target, what);
}

PendingFile::~PendingFile() {
  if (!committed_) RemoveLeftover(temporary_);
}

void PendingFile::Commit() {
  // Throws on failure, so committed_ stays false and the destructor still removes the temporary
  // file.
  ReplaceFile(temporary_, target_, what_);
  committed_ = true;
}

void ReplaceFile(const std::string& from, const std::string& to, const std::string& what) {
  if (std::rename(from.c_str(), to.c_str()) != 0)
    throw RuntimeError(
        ErrorCode::PathFileAccessError, to,
        "Cannot put the new " + what + " in place of " + to + ": " + std::strerror(errno));
}

void RemoveLeftover(const std::string& path) {
  std::remove(path.c_str());
}

}  // namespace gm
