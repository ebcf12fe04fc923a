// The file-fault scopes of the tests.
#include "support/file_faults.h"

#include <unistd.h>

#include <cstdlib>

namespace gm::test {

AsUnprivilegedUser::AsUnprivilegedUser() : was_root_(::geteuid() == 0) {
  if (was_root_) dropped_ = ::seteuid(65534) == 0;
}

AsUnprivilegedUser::~AsUnprivilegedUser() {
  if (dropped_ && ::seteuid(0) != 0) std::abort();
}

FileSizeLimit::FileSizeLimit(size_t bytes) {
  ::getrlimit(RLIMIT_FSIZE, &previous_);
  previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = previous_;
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
  ::setrlimit(RLIMIT_FSIZE, &previous_);
  std::signal(SIGXFSZ, previous_handler_);
}

}  // namespace gm::test
