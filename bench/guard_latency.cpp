// The time from the panel's death to the laser off at the port: the panel on the simulated
// station, killed (SIGKILL) in the dwell of a marking run with the laser on, again and again; on
// that station the port is the machine trace, read here through a pipe, and the laser is off at
// the port when the guard's pass writes its falling control bit 1 ("out 890 9" after the
// "guard" line). Prints the worst, the median and the best of the kills.
// Usage: bench_guard_latency GIRDLEMARK [KILLS]   (50 kills unless told)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A program folder whose marking run dwells for a second with the laser on.
void MakeHome(const std::string& home) {
  for (const char* folder : {"", "/drive_c", "/drive_c/windows", "/drive_c/tesk3d"})
    ::mkdir((home + folder).c_str(), 0755);
  std::string para;
  for (const char* line :
       {"2000 Laser dwell", "0 Mark delay", "0 Rotation delay", "0 Height delay", "0 Focus delay",
        "-2500 Height home value", "1800 Focus home value", "2 Height steps per micron",
        "0.5 Focus steps per micron", "0 Rotation invert", "0 Height invert", "0 Focus invert",
        "0 Rotation offset", "100 Max point gap", "0 Laser inverted", "1 Manual control"})
    para += std::string(line) + "\r\n";
  WriteText(home + "/para.txt", para);
  WriteText(home + "/drive_c/windows/pci.dll", "888\r\n");
  WriteText(home + "/drive_c/tesk3d/abc.txt", " 1000 -500  1 \r\n 1000 -500  90 \r\n");
  WriteText(home + "/commands.txt", "click Command6\nclose\n");
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Reads what the pipe holds now (waiting at most `ms`) onto `text`.
void ReadSome(int fd, std::string* text, int ms) {
  struct pollfd ready = {fd, POLLIN, 0};
  if (::poll(&ready, 1, ms) <= 0) return;
  char bytes[1 << 16];
  const ssize_t n = ::read(fd, bytes, sizeof bytes);
  if (n > 0) text->append(bytes, static_cast<size_t>(n));
}

// One kill: milliseconds from the kill to the guard's output latch in the trace; < 0 on failure.
double OneKill(const std::string& panel, const std::string& home) {
  const std::string trace = home + "/trace.fifo";
  const std::string marker = home + "/last.txt.moving";
  ::unlink(trace.c_str());
  ::unlink(marker.c_str());
  WriteText(home + "/last.txt", " 0 -500  1000 \r\n");
  if (::mkfifo(trace.c_str(), 0600) != 0) return -1;
  const int reader = ::open(trace.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  std::vector<std::string> args = {panel,       "--home",          home,
                                   "--drive-c", home + "/drive_c", "--trace",
                                   trace,       "--commands",      home + "/commands.txt"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, panel.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;

  // In the dwell: the run has stepped, and 0.2 s more. The trace is drained all along.
  std::string text;
  const Clock::time_point give_up = Clock::now() + std::chrono::seconds(20);
  while (!Exists(marker) && Clock::now() < give_up) {
    ReadSome(reader, &text, 1);
    text.clear();
  }
  const Clock::time_point dwell = Clock::now() + std::chrono::milliseconds(200);
  while (Clock::now() < dwell) {
    ReadSome(reader, &text, 1);
    text.clear();
  }
  const Clock::time_point killed = Clock::now();
  ::kill(pid, SIGKILL);
  double ms = -1;
  const Clock::time_point late = killed + std::chrono::seconds(5);
  while (Clock::now() < late) {
    ReadSome(reader, &text, 5);
    const size_t guard = text.find("\nguard ");
    if (guard != std::string::npos && text.find("\nout 890 9\n", guard) != std::string::npos) {
      ms = std::chrono::duration<double, std::milli>(Clock::now() - killed).count();
      break;
    }
    // Keep only a tail that may hold the start of the guard's line.
    if (guard == std::string::npos && text.size() > 64) text.erase(0, text.size() - 64);
  }
  ::waitpid(pid, nullptr, 0);
  ::close(reader);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s GIRDLEMARK [KILLS]\n", argv[0]);
    return 2;
  }
  const int kills = argc > 2 ? std::atoi(argv[2]) : 50;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  char folder[] = "/tmp/girdlemark-guard-bench-XXXXXX";
  if (!::mkdtemp(folder)) return 1;
  const std::string home = folder;
  MakeHome(home);
  std::vector<double> times;
  int failed = 0;
  for (int i = 0; i < kills; ++i) {
    const double ms = OneKill(argv[1], home);
    if (ms < 0)
      ++failed;
    else
      times.push_back(ms);
  }
  std::system(("rm -rf '" + home + "'").c_str());
  if (times.empty()) {
    std::fprintf(stderr, "no kill was timed\n");
    return 1;
  }
  std::sort(times.begin(), times.end());
  std::printf(
      "from kill -9 to the laser off at the port, %zu kills: worst %.3f ms, median %.3f ms, "
      "best %.3f ms%s\n",
      times.size(), times.back(), times[times.size() / 2], times.front(),
      failed ? (", " + std::to_string(failed) + " not timed").c_str() : "");
  return failed ? 1 : 0;
}
