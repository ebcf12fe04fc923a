// Starting the guard process and keeping its page current.
//
// The guard is a new program image (this executable again, exec'd with --guard), not a bare fork:
// it starts after Qt's threads, and a forked copy of a threaded process may only make
// async-signal-safe calls; a fresh image may do anything, and holds none of the panel's memory,
// so the kernel's out-of-memory killer picks the panel, not its guard. posix_spawn makes the
// fork and exec safely from a threaded process. Everything the guard needs comes with it as open
// descriptors at fixed numbers: the connection, the device (a ppdev port stays claimed through the
// shared open file) and the machine trace; the shared page comes by its id.
#include "platform/guard_link.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/guard.h"
#include "platform/ports.h"
#include "platform/runtime_error.h"
#include "platform/trace.h"

extern char** environ;

namespace gm {

namespace guard_detail {
GuardPage* page = nullptr;
bool start_owed = false;
}  // namespace guard_detail

namespace {

std::string g_executable;
int g_page_id = -1;
int g_connection = -1;  // the panel's end
pid_t g_pid = 0;
bool g_goodbye_said = false;

// Long enough for the program image to load on a busy computer.
constexpr int kReadyTimeoutMs = 10000;

[[noreturn]] void CannotStart(const std::string& why) {
  throw RuntimeError(ErrorCode::DeviceUnavailable, "the guard process",
                     "cannot be started: " + why + "; no port is written without it");
}

// A copy above the fixed numbers, close-on-exec, so that no dup2 of the spawn lands on itself.
int HighCopy(int fd) {
  return fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 100);
}

}  // namespace

void ArmGuard(std::string executable) {
  if (guard_detail::page) return;
  g_executable = std::move(executable);
  guard_detail::page = CreateGuardPage(&g_page_id);
  if (!guard_detail::page) CannotStart(std::string("no shared memory: ") + std::strerror(errno));
  guard_detail::start_owed = true;
}

int GuardConnectionFd() {
  return g_connection;
}

void guard_detail::Start() {
  start_owed = false;
  const PortBackend::SharedDevice device = CurrentPortBackend().Device();
  page->device = device.kind == PortBackend::SharedDevice::Kind::Ppdev     ? GuardDevice::Ppdev
                 : device.kind == PortBackend::SharedDevice::Kind::DevPort ? GuardDevice::DevPort
                                                                           : GuardDevice::None;
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
    CannotStart(std::string("no connection: ") + std::strerror(errno));

  // The connection, the device and the trace at kGuardFirstFd and up; the page by its id.
  const int sources[] = {HighCopy(pair[1]), -1, HighCopy(device.fd), HighCopy(MachineTraceFd())};
  std::string numbers[4];
  for (int i = 0; i < 4; ++i) numbers[i] = std::to_string(sources[i] < 0 ? -1 : kGuardFirstFd + i);
  numbers[1] = std::to_string(g_page_id);
  const std::string panel = std::to_string(::getpid());
  std::string executable = g_executable;
  // Named in a process list by the program it is (not /proc/self/exe).
  char resolved[4096];
  const ssize_t length = ::readlink(executable.c_str(), resolved, sizeof resolved - 1);
  std::string name = length > 0 ? std::string(resolved, static_cast<size_t>(length)) : executable;
  std::string mode = kGuardOption;
  char* argv[] = {name.data(),
                  mode.data(),
                  numbers[0].data(),
                  numbers[1].data(),
                  numbers[2].data(),
                  numbers[3].data(),
                  const_cast<char*>(panel.c_str()),
                  nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int i = 0; i < 4; ++i)
    if (sources[i] >= 0) posix_spawn_file_actions_adddup2(&actions, sources[i], kGuardFirstFd + i);
  // The guard says what it does on the standard error stream only.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A process group of its own: a Ctrl-C or Ctrl-Z at the terminal, or a kill of the panel's
  // group, does not reach it. No signal blocked.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, executable.c_str(), &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  for (int fd : sources)
    if (fd >= 0) ::close(fd);
  ::close(pair[1]);
  if (spawned != 0) {
    ::close(pair[0]);
    CannotStart(executable + ": " + std::strerror(spawned));
  }
  g_pid = pid;
  g_connection = pair[0];

  // The guard says it is ready once it watches; until then no port call is made.
  struct pollfd ready = {g_connection, POLLIN, 0};
  char word[sizeof kGuardReadyWord] = {};
  if (::poll(&ready, 1, kReadyTimeoutMs) != 1 ||
      ::read(g_connection, word, sizeof word - 1) != static_cast<ssize_t>(sizeof word - 1) ||
      std::memcmp(word, kGuardReadyWord, sizeof word - 1) != 0)
    CannotStart("it did not answer");
}

void GuardNoteLatchPass(const LatchWord& pass) {
  if (GuardPage* page = guard_detail::page)
    page->latch.store(pass.Pack(), std::memory_order_release);
}

void GuardNoteHeldOff() {
  GuardPage* page = guard_detail::page;
  if (!page) return;
  LatchWord word = LatchWord::Unpack(page->latch.load(std::memory_order_relaxed));
  word.held_off = true;
  page->latch.store(word.Pack(), std::memory_order_release);
}

void GuardGoodbye() {
  if (g_connection < 0 || g_goodbye_said) return;
  g_goodbye_said = true;
  const ssize_t sent = ::send(g_connection, kGuardGoodbyeWord, sizeof kGuardGoodbyeWord - 1,
                              MSG_NOSIGNAL | MSG_DONTWAIT);
  (void)sent;  // a guard that has gone cannot be told
}

}  // namespace gm
