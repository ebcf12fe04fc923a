// Ways to make a test's file access fail for real: as the unprivileged user "nobody" (root opens
// and writes anything, so permissions only bite once the test process gives up root), or past a
// limit on the size of any file the process writes (a write error, EFBIG).
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstddef>
#include <string>

namespace gm::test {

// For the scope's lifetime a root test process takes the effective user "nobody" (its
// capabilities go with it), and returns to root at the end.
class AsUnprivilegedUser {
 public:
  AsUnprivilegedUser();
  ~AsUnprivilegedUser();
  AsUnprivilegedUser(const AsUnprivilegedUser&) = delete;
  AsUnprivilegedUser& operator=(const AsUnprivilegedUser&) = delete;
  // True when permissions now apply to this process.
  bool unprivileged() const { return !was_root_ || dropped_; }

 private:
  bool was_root_;
  bool dropped_ = false;
};

// For the scope's lifetime no file grows beyond `bytes`: a write past it fails (the signal the
// system would send for it is ignored meanwhile).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(size_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_;
  void (*previous_handler_)(int);
};

// What may stand in a file's place and is not a regular file.
enum class SpecialFile { NamedPipe, Folder, Socket, Device };
constexpr SpecialFile kSpecialFiles[] = {SpecialFile::NamedPipe, SpecialFile::Folder,
                                         SpecialFile::Socket, SpecialFile::Device};
// Makes one at `path` and returns what the program calls it ("a named pipe"). The device is a
// link to /dev/null: only its kind is looked at, it is never opened.
std::string MakeSpecialFile(const std::string& path, SpecialFile kind);

// For the scope's lifetime a wait longer than `seconds` ends the test process (SIGALRM), so that
// a read that blocks on a named pipe fails the test instead of hanging the suite.
class HangGuard {
 public:
  explicit HangGuard(unsigned seconds = 10);
  ~HangGuard();
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;
};

}  // namespace gm::test
