// The console's claim of its program folder, and the ask to end that hands it over.
#include "files/console_claim.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <thread>

namespace gm {

namespace {

constexpr char kEndWord[] = "end\n";

// "\0girdlemark-console-DEV-INO": abstract, so nothing lies in a folder another user can write.
bool ClaimAddress(const std::string& dir, sockaddr_un* address, socklen_t* length) {
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) return false;
  const std::string name = "girdlemark-console-" +
                           std::to_string(static_cast<unsigned long long>(st.st_dev)) + "-" +
                           std::to_string(static_cast<unsigned long long>(st.st_ino));
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  std::memcpy(address->sun_path + 1, name.data(), name.size());
  *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return true;
}

// Asks the holder of `address` to end, its process id in `holder` (0: none); false, with the
// reason, when it is not a console of ours.
bool AskHolderToEnd(const sockaddr_un& address, socklen_t length, pid_t* holder,
                    std::string* reason) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *reason = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    ::close(fd);
    return true;  // gone meanwhile: the name is free to take
  }
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid()) {
    ::close(fd);
    *reason = "another user's process holds the console's name of this folder";
    return false;
  }
  ::send(fd, kEndWord, sizeof kEndWord - 1, MSG_NOSIGNAL);
  ::close(fd);
  *holder = peer.pid;
  return true;
}

}  // namespace

ConsoleClaim::~ConsoleClaim() {
  if (fd_ >= 0) ::close(fd_);
}

bool ConsoleClaim::Take(const std::string& dir, std::string* reason) {
  sockaddr_un address;
  socklen_t length = 0;
  if (!ClaimAddress(dir, &address, &length)) {
    *reason = "the program folder " + dir + " cannot be read: " + std::strerror(errno);
    return false;
  }
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd_ < 0) {
    *reason = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  // The old console ends at its next look at the event loop.
  const auto asked_at = std::chrono::steady_clock::now();
  bool asked = false, terminated = false;
  pid_t holder = 0;
  for (;;) {
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) == 0) break;
    if (errno != EADDRINUSE) {
      *reason = std::string("bind: ") + std::strerror(errno);
      return false;
    }
    if (!asked) {
      if (!AskHolderToEnd(address, length, &holder, reason)) return false;
      asked = true;
    }
    const auto waited = std::chrono::steady_clock::now() - asked_at;
    // A console that does not take the word (stopped, hung) is ended: it is this user's.
    if (!terminated && holder > 0 && waited > std::chrono::seconds(2)) {
      ::kill(holder, SIGTERM);
      terminated = true;
    }
    if (waited > std::chrono::seconds(5)) {
      *reason = "the console that shows this folder does not end";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (::listen(fd_, 4) != 0) {
    *reason = std::string("listen: ") + std::strerror(errno);
    return false;
  }
  return true;
}

bool ConsoleClaim::EndAsked() {
  const int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (peer < 0) return false;
  // Only a console of this user hands the folder over.
  ucred cred{};
  socklen_t size = sizeof cred;
  bool ours =
      ::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && cred.uid == ::geteuid();
  char word[sizeof kEndWord] = {};
  // The asking console sends its word at once; a short wait covers the gap after its connect.
  for (int i = 0; i < 50 && ours; ++i) {
    const ssize_t n = ::recv(peer, word, sizeof word - 1, MSG_DONTWAIT);
    if (n > 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) || n == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ::close(peer);
  return ours && std::strcmp(word, kEndWord) == 0;
}

}  // namespace gm
