// Starting girdlemark-console beside the panel, and pictures of it for scripts.
#include "panel/console_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>
#include <vector>

#include "ports/guard_link.h"

extern char** environ;

namespace gm {

namespace {

// The console Start launched last, 0 for none; the short-lived ones of Grab are not kept here, as
// Grab reaps them itself.
pid_t g_started = 0;

// girdlemark-console beside this program's executable.
std::string ConsoleProgram() {
  char self[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned length.
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "girdlemark-console";
  std::string path(self, static_cast<size_t>(n));
  // The slash is kept: "/opt/gm/panel" gives "/opt/gm/girdlemark-console".
  return path.substr(0, path.rfind('/') + 1) + "girdlemark-console";
}

std::string PlaceText(const QRect& r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + "," + std::to_string(r.width()) +
         "," + std::to_string(r.height());
}

// Starts `args` in a process group of its own, so that a signal to the panel's group (Ctrl-C in
// its terminal) reaches the console only through the panel's close.
bool Spawn(const std::vector<std::string>& args, bool quiet, pid_t* pid, std::string* reason) {
  // The pointers borrow the strings of `args`, which must stay unchanged until posix_spawn
  // returns; the null entry ends the list.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  // Group 0 means a new group whose id is the child's own pid.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  // posix_spawn returns the error number instead of setting errno, and it searches no PATH:
  // argv[0] is used as a path.
  const int error = ::posix_spawn(pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (error != 0) {
    *reason = args[0] + ": " + std::strerror(error);
    return false;
  }
  return true;
}

}  // namespace

ConsoleProcess::ConsoleProcess(std::shared_ptr<SimulatedStation> station, bool interlock_on)
    : banner_(std::move(station), interlock_on) {}

bool ConsoleProcess::Start(const std::string& home, const std::string& drive_c, const QRect& place,
                           std::string* reason) {
  // Kept before the spawn, because Grab passes the same home, drive and place to its own console.
  home_ = home;
  drive_c_ = drive_c;
  place_ = place;
  pid_t pid = 0;
  if (!Spawn({ConsoleProgram(), "--home", home, "--drive-c", drive_c, "--place", PlaceText(place)},
             true, &pid, reason))
    return false;
  g_started = pid;
  return true;
}

std::string ConsoleProcess::StateLine() const {
  return JoinedStateNames(banner_.CurrentStateNames());
}

// Runs a second console that saves the picture and exits, and judges success by its exit status
// alone. Its output is not silenced, unlike that of the console Start launches.
bool ConsoleProcess::Grab(const std::string& path, std::string* reason) const {
  pid_t pid = 0;
  if (!Spawn(
          {ConsoleProgram(), "--home", home_, "--drive-c", drive_c_, "--place", PlaceText(place_),
           "--grab", path, "--grab-after", "400", "--regions", path + ".regions"},
          false, &pid, reason))
    return false;
  // The panel stands still meanwhile (a script's command): the guard hears it all the same.
  int status = 0;
  for (;;) {
    // WNOHANG returns 0 while the child still runs; a blocking wait would hold back the heartbeat
    // below. An interrupted call is simply tried again on the next pass.
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) {
      *reason = std::string("waitpid: ") + std::strerror(errno);
      return false;
    }
    TakeGuardLinkChange();
    GuardBeat();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A child ended by a signal has no exit status and counts as a failure.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  *reason = "the console could not save it";
  return false;
}

void EndStartedConsole() {
  // Besides the case of no console, this keeps kill from a pid of 0 or below, which would signal
  // whole process groups.
  if (g_started <= 0) return;
  ::kill(g_started, SIGTERM);
  ::waitpid(g_started, nullptr, WNOHANG);
  // Cleared so that a second call does nothing and cannot signal a pid the system has since
  // reused.
  g_started = 0;
}

}  // namespace gm
