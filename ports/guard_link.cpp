// Starting the guard process and keeping its page current.
//
// The guard is a new program image (this executable again, exec'd with --guard), not a bare fork:
// it starts after Qt's threads, and a forked copy of a threaded process may only make
// async-signal-safe calls; a fresh image may do anything, and holds none of the panel's memory,
// so the kernel's out-of-memory killer picks the panel, not its guard. posix_spawn makes the
// fork and exec safely from a threaded process. Everything the guard needs comes with it as open
// descriptors at fixed numbers: the connection, the device (a ppdev port stays claimed through the
// shared open file), the machine trace and the status block; the shared page comes by its id.
// The panel keeps its own copies of those descriptors, so that its link thread can start a new
// guard with the same ones when the last has ended.
#include "ports/guard_link.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

#include "files/runtime_error.h"
#include "guard/guard.h"
#include "guard/monotonic_clock.h"
#include "ports/counting_run.h"
#include "ports/laser_hold.h"
#include "ports/port_backend.h"
#include "ports/realtime_check.h"
#include "ports/trace.h"
#include "status/status_block.h"

extern char** environ;

namespace gm {

namespace guard_detail {
GuardPage* page = nullptr;
bool start_owed = false;
std::atomic<uint32_t> changes{0};
uint32_t changes_seen = 0;
bool stop_owed = false;
}  // namespace guard_detail

const char* const kNoGuardCaption =
    "No guard process watches the laser: the operations that fire it are refused (park, home, "
    "jogs and the other toggles work)";

namespace {

// Set once by ArmGuard, read by whichever thread starts a guard.
std::string g_executable;
// Set by the link's thread before the link's state becomes Unavailable.
std::string g_unavailable_why;

enum class Owed { None, Lost, LostAndBack, Back, Unavailable };

// The link to the guard: what every guard is started with, what the link's thread tells, and the
// user-interface thread's view of it. Constant-initialised, so that it is in place before any
// static constructor could ask about the guard.
struct GuardLink {
  int page_id = -1;
  // The panel's end of the connection. Its number stays the same for every guard: a new guard's
  // connection is moved onto it, so that the goodbye never goes to a number closed meanwhile.
  std::atomic<int> connection{-1};
  std::atomic<pid_t> pid{0};
  std::atomic<bool> goodbye_said{false};
  // The descriptors every guard gets, kept above the fixed numbers, close-on-exec.
  int device = -1;
  int trace = -1;
  int block = -1;
  int wake[2] = {-1, -1};

  // Written by the link's thread, read by the user-interface thread.
  std::atomic<GuardLinkState> state{GuardLinkState::Unarmed};
  std::atomic<uint32_t> losses{0};
  std::atomic<int64_t> restart_ns{-1};

  // The user-interface thread's view.
  uint32_t losses_seen = 0;
  bool held = false;  // the laser held off at the port for a lost guard
  bool noticing = false;
  bool unavailable_said = false;
  Owed owed = Owed::None;
};
GuardLink g_link;

// Long enough for the program image to load on a busy computer.
constexpr int kReadyTimeoutMs = 10000;
// A guard that cannot be started is tried this often, this far apart, before the laser is given
// up for the rest of the process.
constexpr int kRestartTries = 3;
constexpr int kRestartPauseMs = 50;

[[noreturn]] void CannotStart(const std::string& why) {
  throw RuntimeError(ErrorCode::DeviceUnavailable, "the guard process",
                     "cannot be started: " + why + "; no port is written without it");
}

// A copy above the fixed numbers, close-on-exec, so that no dup2 of the spawn lands on itself.
int HighCopy(int fd) {
  return fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 100);
}

void Wake() {
  guard_detail::changes.fetch_add(1, std::memory_order_release);
  RaiseRealtimeRequest(kGuardLinkRequest);
  if (g_link.wake[1] >= 0) {
    const char byte = 1;
    const ssize_t ignored = ::write(g_link.wake[1], &byte, 1);  // a full pipe is awake already
    (void)ignored;
  }
}

// Starts a guard over the kept descriptors and waits for its answer. Its connection's panel end
// (close-on-exec) in *connection. Safe from any thread: posix_spawn, no allocation in the child.
bool Spawn(int* connection, pid_t* pid, std::string* why) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    *why = std::string("no connection: ") + std::strerror(errno);
    return false;
  }
  // The connection, the device, the trace and the block at kGuardFirstFd and up; the page by its
  // id.
  const int link = HighCopy(pair[1]);
  const int copy_error = errno;
  ::close(pair[1]);
  const int sources[] = {link, -1, g_link.device, g_link.trace, g_link.block};
  constexpr int kSources = 5;
  std::string numbers[kSources];
  for (int i = 0; i < kSources; ++i)
    numbers[i] = std::to_string(sources[i] < 0 ? -1 : kGuardFirstFd + i);
  numbers[1] = std::to_string(g_link.page_id);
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
                  numbers[4].data(),
                  const_cast<char*>(panel.c_str()),
                  nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int i = 0; i < kSources; ++i)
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
  const int spawned = ::posix_spawn(pid, executable.c_str(), &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (link >= 0) ::close(link);
  if (link < 0 || spawned != 0) {
    ::close(pair[0]);
    *why = link < 0 ? std::string("no descriptor for its connection: ") + std::strerror(copy_error)
                    : executable + ": " + std::strerror(spawned);
    return false;
  }

  // The guard says it is ready once it watches; until then it cannot be counted on.
  struct pollfd ready = {pair[0], POLLIN, 0};
  char word[sizeof kGuardReadyWord] = {};
  int polled;
  do {
    polled = ::poll(&ready, 1, kReadyTimeoutMs);
  } while (polled < 0 && errno == EINTR);
  if (polled != 1 ||
      ::read(pair[0], word, sizeof word - 1) != static_cast<ssize_t>(sizeof word - 1) ||
      std::memcmp(word, kGuardReadyWord, sizeof word - 1) != 0) {
    ::close(pair[0]);
    ::kill(*pid, SIGKILL);
    ::waitpid(*pid, nullptr, 0);
    *why = "it did not answer";
    return false;
  }
  *connection = pair[0];
  return true;
}

// The link's thread: waits for the guard's end of the connection to close. Without the goodbye
// that is the guard's end: a new one is started, and the user-interface thread told of both.
void WatchGuard() {
  for (;;) {
    const int connection = g_link.connection.load(std::memory_order_acquire);
    struct pollfd link = {connection, POLLIN, 0};
    if (::poll(&link, 1, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    char bytes[64];
    const ssize_t n = ::read(connection, bytes, sizeof bytes);
    if (n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN))) continue;
    if (g_link.goodbye_said.load(std::memory_order_acquire)) return;

    const int64_t lost_ns = MonotonicClockNs();
    const pid_t old = g_link.pid.exchange(0);
    g_link.state.store(GuardLinkState::Restarting, std::memory_order_release);
    g_link.losses.fetch_add(1, std::memory_order_release);
    Wake();

    int next = -1;
    pid_t pid = 0;
    std::string why;
    bool started = false;
    for (int i = 0; i < kRestartTries && !started; ++i) {
      if (i > 0) ::usleep(kRestartPauseMs * 1000);
      started = Spawn(&next, &pid, &why);
    }
    if (old > 0) ::waitpid(old, nullptr, WNOHANG);  // the zombie of the guard that ended
    if (!started) {
      g_unavailable_why = why;
      g_link.state.store(GuardLinkState::Unavailable, std::memory_order_release);
      Wake();
      return;
    }
    // The new connection under the old number (close-on-exec kept).
    ::dup3(next, connection, O_CLOEXEC);
    ::close(next);
    // A clean close that came meanwhile said goodbye to the guard that had ended: the new one
    // hears it too.
    if (g_link.goodbye_said.load(std::memory_order_acquire)) {
      const ssize_t sent = ::send(connection, kGuardGoodbyeWord, sizeof kGuardGoodbyeWord - 1,
                                  MSG_NOSIGNAL | MSG_DONTWAIT);
      (void)sent;
    }
    g_link.pid.store(pid);
    g_link.restart_ns.store(MonotonicClockNs() - lost_ns);
    g_link.state.store(GuardLinkState::Watching, std::memory_order_release);
    Wake();
  }
}

const char kGuardEndedCaption[] =
    "The guard process ended: the operation in progress was stopped and the laser is held off "
    "until a new guard answers";
const char kGuardBackCaption[] = "A new guard process answers: the laser may be switched on again";
const char kGuardEndedAndBackCaption[] =
    "The guard process ended: the operation in progress was stopped; a new guard answers and the "
    "laser may be switched on again";

}  // namespace

void ArmGuard(std::string executable) {
  if (guard_detail::page) return;
  g_executable = std::move(executable);
  guard_detail::page = CreateGuardPage(&g_link.page_id);
  if (!guard_detail::page) CannotStart(std::string("no shared memory: ") + std::strerror(errno));
  guard_detail::start_owed = true;
}

int GuardPid() {
  return g_link.pid.load();
}

GuardLinkState CurrentGuardLinkState() {
  return g_link.state.load(std::memory_order_acquire);
}

bool LaserAllowedByGuard() {
  const GuardLinkState state = CurrentGuardLinkState();
  return state == GuardLinkState::Unarmed || (state == GuardLinkState::Watching && !g_link.held);
}

uint32_t GuardLosses() {
  return g_link.losses_seen;
}

double LastGuardRestartMs() {
  const int64_t ns = g_link.restart_ns.load();
  return ns < 0 ? -1 : static_cast<double>(ns) / 1e6;
}

int GuardWakeFd() {
  return g_link.wake[0];
}

void DrainGuardWake() {
  if (g_link.wake[0] < 0) return;
  char bytes[64];
  while (::read(g_link.wake[0], bytes, sizeof bytes) > 0) {
  }
}

std::string TakeGuardLinkCaption() {
  const Owed owed = g_link.owed;
  g_link.owed = Owed::None;
  switch (owed) {
    case Owed::None:
      return {};
    case Owed::Lost:
      return kGuardEndedCaption;
    case Owed::LostAndBack:
      return kGuardEndedAndBackCaption;
    case Owed::Back:
      return kGuardBackCaption;
    case Owed::Unavailable:
      return kNoGuardCaption;
  }
  return {};
}

void guard_detail::Start() {
  start_owed = false;
  const PortBackend::SharedDevice device = CurrentPortBackend().Device();
  page->device = device.kind == PortBackend::SharedDevice::Kind::Ppdev     ? GuardDevice::Ppdev
                 : device.kind == PortBackend::SharedDevice::Kind::DevPort ? GuardDevice::DevPort
                                                                           : GuardDevice::None;
  g_link.device = HighCopy(device.fd);
  g_link.trace = HighCopy(MachineTraceFd());
  g_link.block = HighCopy(StatusBlockFd());
  if (::pipe2(g_link.wake, O_CLOEXEC | O_NONBLOCK) != 0) g_link.wake[0] = g_link.wake[1] = -1;
  int connection = -1;
  pid_t pid = 0;
  std::string why;
  // No port call is made until the guard answers.
  if (!Spawn(&connection, &pid, &why)) CannotStart(why);
  g_link.pid.store(pid);
  g_link.connection.store(connection, std::memory_order_release);
  g_link.state.store(GuardLinkState::Watching, std::memory_order_release);
  // The link's thread takes no signal: the termination signals stay the user-interface thread's,
  // which they wake at once. It starts with every signal blocked, so there is no moment without.
  sigset_t all, kept;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, &kept);
  std::thread(WatchGuard).detach();
  ::pthread_sigmask(SIG_SETMASK, &kept, nullptr);
}

void guard_detail::Notice() {
  // The hold-off's own port writes come back here; a count's virtual run takes nothing in.
  if (g_link.noticing || ActiveCountingRun()) return;
  g_link.noticing = true;
  changes_seen = changes.load(std::memory_order_acquire);
  const uint32_t losses = g_link.losses.load(std::memory_order_acquire);
  const GuardLinkState state = g_link.state.load(std::memory_order_acquire);
  if (losses != g_link.losses_seen) {
    g_link.losses_seen = losses;
    // The laser first; only then the words, which may wait on a full pipe. The trace keeps its
    // line in memory until the laser is off at the port.
    HoldTraceWrites();
    TraceLine("no guard");
    HoldLaserOffWithoutGuard();
    g_link.held = true;
    // The operation in progress stops as at the console's STOP, which the check point asks
    // with the console's own (the link's request stays in the word until it does).
    stop_owed = true;
    g_link.owed = Owed::Lost;
    std::fputs(
        "girdlemark: the guard process has ended: the laser is held off at the port and the "
        "operation in progress is stopped; a new guard is being started\n",
        stderr);
  }
  if (state == GuardLinkState::Unavailable && !g_link.unavailable_said) {
    g_link.unavailable_said = true;
    g_link.owed = Owed::Unavailable;
    std::fprintf(stderr,
                 "girdlemark: no new guard process can be started (%s): the laser stays held off "
                 "and every operation that fires it is refused; park, home, jogs and the other "
                 "toggles still work\n",
                 g_unavailable_why.c_str());
  }
  g_link.noticing = false;
}

bool TakeGuardBack() {
  if (!g_link.held || CurrentGuardLinkState() != GuardLinkState::Watching) return false;
  g_link.held = false;
  TraceLine("guard answers");
  EndLaserHoldWithoutGuard();
  g_link.owed = g_link.owed == Owed::Lost ? Owed::LostAndBack : Owed::Back;
  std::fprintf(stderr,
               "girdlemark: a new guard process (process %d) answers, %.1f ms after the last one "
               "ended: the laser may be switched on again\n",
               static_cast<int>(g_link.pid.load()), LastGuardRestartMs());
  return true;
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
  const int connection = g_link.connection.load(std::memory_order_acquire);
  if (connection < 0 || g_link.goodbye_said.exchange(true)) return;
  const ssize_t sent = ::send(connection, kGuardGoodbyeWord, sizeof kGuardGoodbyeWord - 1,
                              MSG_NOSIGNAL | MSG_DONTWAIT);
  (void)sent;  // a guard that has gone cannot be told
}

}  // namespace gm
