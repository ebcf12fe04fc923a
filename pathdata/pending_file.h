// A file written beside its final place and put there in one step (a rename) only when it is
// complete, so a failed write never leaves a half-made file where the last good one was.
#pragma once

#include <string>

namespace gm {

class PendingFile {
 public:
  // `target` is the file to replace; `what` names it in reports ("Point file").
  PendingFile(const std::string& target, const std::string& what);
  // Removes the unfinished file unless Commit() ran.
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Where to write: the target's path with ".part" added.
  const std::string& path() const { return temporary_; }
  const std::string& target() const { return target_; }
  // Puts the written file in the target's place; path/file access error (75) when it cannot.
  void Commit();

 private:
  std::string target_, temporary_, what_;
  bool committed_ = false;
};

// Renames `from` onto `to` in one step; path/file access error (75) naming both when it fails.
void ReplaceFile(const std::string& from, const std::string& to, const std::string& what);
// Removes a file if it is there; failures are of no interest (it is only a leftover).
void RemoveLeftover(const std::string& path);

}  // namespace gm
