// Files written whole: each new file is made beside the one it replaces and takes its place in one
// step (a rename) only once it is complete and on the disk, so a reader finds the old file or the
// new one, never a half-made one, and a failed write leaves the old file as it was.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "files/runtime_error.h"

namespace gm {

// One new file for `target`, being written. A target that is a symbolic link (or a chain of them)
// keeps its links: the file at the end of the chain is the one replaced. The program may run as
// root, so a link is followed only when no other user can have planted it: every link of the
// chain belongs to the program's user or root and lies in a folder that belongs to one of them
// and that no one else may write, and the file at the end, when it is there, belongs to one of
// them too; else the target is refused, naming it and the reason. Every report is a RuntimeError
// naming `target`: path not found (76), disk full (61) or path/file access error (75, with the
// system's reason).
class ReplacementFile {
 public:
  // Removes the new file a killed earlier run left half-made beside the file replaced (its name
  // with ".next" added; a link of that name itself, never what it leads to), then creates the new
  // file there, never through a link, with `mode` when it is given (0 to 07777), else with the
  // replaced file's permissions when there is one.
  explicit ReplacementFile(const std::string& target, int mode = -1);
  // Removes the new file unless it took the target's place.
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Buffered. A write that does not reach the file is remembered (failed()) and reported by
  // Finish(); the writes after it are dropped. A file begun before a termination signal fails at
  // the signal as interrupted (unless the program is closing): the old file stays.
  void Write(const char* data, size_t size);
  void Write(std::string_view text) { Write(text.data(), text.size()); }
  bool failed() const { return error_ != 0; }

  // Writes out the buffer, syncs the file to the disk and closes it; the target is not touched
  // yet. On a failure the new file is removed and the failure reported (again at every later
  // call). Files replaced together are all finished before the first is committed.
  void Finish();
  // Finishes, then renames the new file over the target and syncs the folder.
  void Commit();

  const std::string& target() const { return target_; }

 private:
  void Drain();
  void WriteOut(const char* data, size_t size);
  void Fail(int errno_value);
  void Discard();

  std::string target_;
  std::string replaced_;   // the file at the end of the target's links
  std::string temporary_;  // beside it
  int fd_ = -1;
  int slot_ = -1;  // in the list of files being written
  int error_ = 0;  // errno of the first failure
  bool begun_before_signal_ = true;
  bool finished_ = false, committed_ = false;
  static constexpr size_t kBufferSize = 1 << 16;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
};

// The file at the end of the links that start at `target` (`target` itself when it is no link),
// when the rule above lets them be followed; else raises the refusal, as ReplacementFile does.
// The readers of the files the program writes follow links by the same rule, and open the file
// it gives without following a link of its own.
std::string TrustedEndOfLinks(const std::string& target);

// Replaces `target` by a file holding `bytes`, as ReplacementFile does.
void ReplaceFileWith(const std::string& target, std::string_view bytes, int mode = -1);

// The user the link rule takes the program to run as (for tests: a uid, or -1 for the process's
// effective user, the default).
void OverrideProgramUserForLinks(long uid);

// Removes every new file now being written and not yet in place, so that a program ending in the
// middle of a write leaves none behind. Only unlinks names from a fixed table (no allocation, no
// locks), so it may be called on any way out of the program.
void RemoveFilesBeingWritten();

// What the signal handling tells the writes, so that a file being written since before an ending
// signal is not finished (termination.h sets it before the program starts; while none is set, as
// in a program without the signal handling, no signal is noticed): whether an ending signal has
// been noticed (polling first when `poll`), and whether the program is closing, whose own writes
// go on whatever comes.
struct WriteSignals {
  bool (*noticed)(bool poll) = nullptr;
  bool (*closing)() = nullptr;
};
void SetWriteSignals(WriteSignals told);

// On by default. The fuzz targets turn it off: they write thousands of files a second, and
// waiting for the disk is then all they would measure.
void SyncReplacedFilesToDisk(bool on);

}  // namespace gm
