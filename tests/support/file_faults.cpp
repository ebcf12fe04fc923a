// The file-fault scopes of the tests.
#include "support/file_faults.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace gm::test {

// Only a root process drops its effective user id; seteuid leaves the saved id alone, so the
// destructor can return to 0.
AsUnprivilegedUser::AsUnprivilegedUser() : was_root_(::geteuid() == 0) {
  if (was_root_) dropped_ = ::seteuid(65534) == 0;
}

AsUnprivilegedUser::~AsUnprivilegedUser() {
  // Going on without root would carry the fault into later tests.
  if (dropped_ && ::seteuid(0) != 0) std::abort();
}

FileSizeLimit::FileSizeLimit(size_t bytes) {
  ::getrlimit(RLIMIT_FSIZE, &previous_);
  // By default a write past the limit kills the process with SIGXFSZ; ignored, the write fails
  // with EFBIG instead.
  previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = previous_;
  // Only the soft limit changes, so restoring it needs no privilege.
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
  ::setrlimit(RLIMIT_FSIZE, &previous_);
  std::signal(SIGXFSZ, previous_handler_);
}

std::string MakeSpecialFile(const std::string& path, SpecialFile kind) {
  switch (kind) {
    case SpecialFile::NamedPipe:
      if (::mkfifo(path.c_str(), 0644) != 0) std::abort();
      return "a named pipe";
    case SpecialFile::Folder:
      if (::mkdir(path.c_str(), 0755) != 0) std::abort();
      return "a folder";
    case SpecialFile::Socket: {
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      // The terminating null must fit too: with Linux's 108-byte sun_path the longest path is 107.
      if (path.size() >= sizeof address.sun_path) std::abort();
      std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
      int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        std::abort();
      ::close(fd);  // the socket file stays
      return "a socket";
    }
    case SpecialFile::Device:
      // A link needs no root, as mknod would for a device node.
      if (::symlink("/dev/null", path.c_str()) != 0) std::abort();
      return "a character device";
  }
  return "";
}

HangGuard::HangGuard(unsigned seconds) {
  // The default action ends the process, so a blocked call cannot outlast the alarm.
  std::signal(SIGALRM, SIG_DFL);
  ::alarm(seconds);
}

HangGuard::~HangGuard() {
  ::alarm(0);
}

}  // namespace gm::test
