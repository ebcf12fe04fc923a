// The guard process: its watch, its latch pass, the trace it completes and what it says.
#include "guard/guard.h"

#include <linux/ppdev.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "guard/monotonic_clock.h"
#include "station/latch_protocol.h"

namespace gm {

namespace {

constexpr int kPollMs = 50;         // how often the heartbeat is looked at
constexpr int kWriteWaitMs = 2000;  // a full pipe gets this long before the guard gives up
constexpr int kPanelEndWaitMs = 2000;

int64_t NowMs() {
  return MonotonicClockNs() / 1000000;
}

// Writes all of `bytes` to a pipe, terminal or file, waiting at most kWriteWaitMs for room each
// time: a stream nobody reads cannot keep the guard for ever. Chunks of a pipe's atomic size, so
// that a stream that polls writable takes each chunk without blocking.
void WriteWithin(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    struct pollfd room = {fd, POLLOUT, 0};
    if (::poll(&room, 1, kWriteWaitMs) != 1 || !(room.revents & POLLOUT)) return;
    const ssize_t done = ::write(fd, bytes, size < 4096 ? size : 4096);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    bytes += done;
    size -= static_cast<size_t>(done);
  }
}

// The trace as the guard appends to it: at known offsets in a regular file (so that bytes the
// panel was writing as it died are written again in place, not twice), else one after another.
class TraceSink {
 public:
  TraceSink(int fd, int64_t offset) : fd_(fd), offset_(offset) {
    struct stat st;
    regular_ = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  }
  void Put(const char* bytes, size_t size) {
    if (!regular_) return WriteWithin(fd_, bytes, size);
    while (size > 0) {
      const ssize_t done = ::pwrite(fd_, bytes, size, offset_);
      if (done < 0 && errno == EINTR) continue;
      if (done <= 0) return;
      bytes += done;
      size -= static_cast<size_t>(done);
      offset_ += done;
    }
  }
  void Put(const std::string& text) { Put(text.data(), text.size()); }
  // A cut line the dying panel may have left beyond the guard's lines goes.
  void End() {
    if (regular_) {
      int ignored = ::ftruncate(fd_, offset_);
      (void)ignored;
    }
  }

 private:
  int fd_;
  int64_t offset_;
  bool regular_ = false;
};

std::string WriteLine(const GuardWrite& w) {
  char line[48];
  std::snprintf(line, sizeof line, "%s %d %d\n",
                w.routine == GuardWrite::Routine::OutPor ? "outpor" : "out", w.port, w.value);
  return line;
}

const char* Reason(PanelEnd end) {
  return end == PanelEnd::Hung ? "the panel stopped answering with the laser on"
                               : "the panel ended without closing";
}

int ParseFd(const char* text) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  return end && *end == '\0' && value >= -1 && value < 1 << 20 ? static_cast<int>(value) : -2;
}

// A System V segment's id: any int the kernel hands out (its sequence grows with every segment
// made, past a descriptor's range after some thousand starts).
int ParseSegmentId(const char* text) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && value >= 0 && value <= INT_MAX
             ? static_cast<int>(value)
             : -1;
}

}  // namespace

static_assert(LatchWrites(kLatchPass) + LatchWrites(kMotorByteLeft) <= kMostGuardWrites,
              "the guard's pass fits its writes");

int GuardOffPass(const LatchWord& pass, GuardWrite* writes) {
  int n = 0;
  const int off = pass.OutputOff();
  if (pass.route == OutputRoute::Port769) {
    for (int i = 0; i < kOutputByteWrites; ++i)
      writes[n++] = {GuardWrite::Routine::OutPor, kOutputLatchPort, off, -1};
  } else if (pass.route == OutputRoute::RegisterBlock) {
    struct Writes {
      GuardWrite* writes;
      int& n;
      const LatchWord& pass;
      int off;
      void Add(int32_t offset, int value, int times) {
        for (int i = 0; i < times; ++i)
          writes[n++] = {GuardWrite::Routine::Out, pass.base + offset, value, offset};
      }
      void Control(int code, int times) { Add(kControlRegister, code, times); }
      void Motor(int times) { Add(kDataRegister, pass.motor_byte, times); }
      void Output(int times) { Add(kDataRegister, off, times); }
      void ReadStatus(int) {}  // the guard reads nothing
    } sink{writes, n, pass, off};
    const bool motor = pass.motor_byte >= 0;
    WriteLatchSteps(kLatchPass, kRoutinesHeldBits, motor, sink);
    WriteLatchSteps(kMotorByteLeft, kPanelHeldBits, motor, sink);
  }
  return n;
}

GuardDeviceWrite DeviceWriter(GuardDevice device, int fd) {
  switch (device) {
    case GuardDevice::Ppdev:
      return [fd](const GuardWrite& w) {
        if (w.offset != 0 && w.offset != 2) {
          errno = ENXIO;  // port 769 is not on a parallel port
          return false;
        }
        unsigned char byte = static_cast<unsigned char>(w.value);
        return ::ioctl(fd, w.offset == 0 ? PPWDATA : PPWCONTROL, &byte) == 0;
      };
    case GuardDevice::DevPort:
      return [fd](const GuardWrite& w) {
        const unsigned char byte = static_cast<unsigned char>(w.value);
        return ::pwrite(fd, &byte, 1, w.port) == 1;
      };
    case GuardDevice::None:
      break;
  }
  // The simulated station's latches lived in the panel: the trace is all there is.
  return [](const GuardWrite&) { return true; };
}

void CompleteTrace(const GuardPage& page, int trace_fd, const std::string& reason,
                   const GuardWrite* writes, int count) {
  const TraceTail tail = page.Tail();
  TraceSink sink(trace_fd, tail.committed);
  bool ends_line = tail.committed_ends_line;
  if (tail.deferred > 0 && static_cast<size_t>(tail.deferred) <= GuardPage::kDeferredBuffer) {
    sink.Put(page.deferred_bytes, static_cast<size_t>(tail.deferred));
    ends_line = page.deferred_bytes[tail.deferred - 1] == '\n';
  }
  if (tail.pending_begin >= 0 && tail.pending_begin < tail.pending_end &&
      static_cast<size_t>(tail.pending_end) <= GuardPage::kTraceBuffer) {
    sink.Put(page.trace_buffer + tail.pending_begin,
             static_cast<size_t>(tail.pending_end - tail.pending_begin));
    ends_line = page.trace_buffer[tail.pending_end - 1] == '\n';
  }
  std::string lines = ends_line ? "" : "\n";
  lines += "guard " + reason + "\n";
  for (int i = 0; i < count; ++i) lines += WriteLine(writes[i]);
  sink.Put(lines);
  sink.End();
}

PanelEnd WatchPanel(int connection, const GuardPage& page, int64_t heartbeat_timeout_ms) {
  uint64_t beats = page.beats.load(std::memory_order_relaxed);
  int64_t beat_seen = NowMs();
  std::string said;
  for (;;) {
    struct pollfd link = {connection, POLLIN, 0};
    if (::poll(&link, 1, kPollMs) > 0) {
      char bytes[16];
      const ssize_t n = ::read(connection, bytes, sizeof bytes);
      if (n > 0) {
        said.append(bytes, static_cast<size_t>(n));
        if (said.find(kGuardGoodbyeWord) != std::string::npos) return PanelEnd::Goodbye;
        if (said.size() > 64) said.erase(0, said.size() - 8);
        continue;
      }
      if (n == 0 || (errno != EINTR && errno != EAGAIN)) return PanelEnd::Ended;
    }
    const uint64_t now_beats = page.beats.load(std::memory_order_relaxed);
    const int64_t now = NowMs();
    if (now_beats != beats) {
      beats = now_beats;
      beat_seen = now;
    } else if (now - beat_seen >= heartbeat_timeout_ms &&
               LatchWord::Unpack(page.latch.load(std::memory_order_acquire)).LaserActive()) {
      return PanelEnd::Hung;
    }
  }
}

std::string ActOnPanelEnd(PanelEnd end, const GuardPage& page, const GuardDeviceWrite& write,
                          int trace_fd, const std::function<void()>& end_panel,
                          const std::function<void()>& latched_off) {
  if (end == PanelEnd::Goodbye) return {};
  if (end == PanelEnd::Hung && end_panel) end_panel();
  const LatchWord pass = LatchWord::Unpack(page.latch.load(std::memory_order_acquire));
  GuardWrite writes[kMostGuardWrites];
  const int count = GuardOffPass(pass, writes);
  int error = 0;
  for (int i = 0; i < count && error == 0; ++i)
    if (!write(writes[i])) error = errno ? errno : EIO;
  if (count > 0 && error == 0 && latched_off) latched_off();
  // Only now the trace and the message, which may wait on a slow disk or a full pipe.
  if (trace_fd >= 0) CompleteTrace(page, trace_fd, Reason(end), writes, count);

  std::string line = "girdlemark: guard: ";
  line += end == PanelEnd::Hung
              ? "the panel has not answered for " + std::to_string(kHeartbeatTimeoutMs / 1000) +
                    " s with the laser on and was ended (SIGKILL)"
              : "the panel ended without closing (killed, crashed or ended by a signal)";
  const std::string byte = std::to_string(pass.OutputOff());
  if (count == 0) {
    line += "; no output byte had been latched: nothing to switch off";
  } else if (error != 0) {
    line += "; the laser could not be latched off at the port: ";
    line += std::strerror(error);
  } else if (page.device == GuardDevice::None) {
    line += trace_fd >= 0 ? "; the simulated station ended with it: the laser's off latch, output "
                            "byte " +
                                byte + ", is in the trace"
                          : "; the simulated station ended with it";
  } else {
    line += "; the laser is latched off at the port: output byte " + byte +
            " (vacuum, lights, view and the coils as they were)";
  }
  return line + "\n";
}

StatusBlock* MapPanelStatusBlock(int fd) {
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<size_t>(st.st_size) != sizeof(StatusBlock))
    return nullptr;
  void* at = ::mmap(nullptr, sizeof(StatusBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (at == MAP_FAILED) return nullptr;
  auto* block = static_cast<StatusBlock*>(at);
  if (block->magic != kStatusBlockMagic || block->layout != kStatusBlockLayout ||
      block->size != sizeof(StatusBlock)) {
    ::munmap(at, sizeof(StatusBlock));
    return nullptr;
  }
  return block;
}

void LeaveGuardWord(StatusBlock& block, pid_t panel, int64_t unix_ms) {
  if (block.panel_pid.load(std::memory_order_acquire) != panel) return;
  // A reader that sees the word sees its time.
  block.guard_latched_unix_ms.store(unix_ms, std::memory_order_relaxed);
  block.guard_word.store(kGuardLatchedOff, std::memory_order_release);
}

int RunGuard(int argc, char** argv) {
  if (argc != 8) return 2;
  const int connection = ParseFd(argv[2]);
  const int page_id = ParseSegmentId(argv[3]);
  const int device_fd = ParseFd(argv[4]);
  const int trace_fd = ParseFd(argv[5]);
  const int block_fd = ParseFd(argv[6]);
  const pid_t panel = static_cast<pid_t>(std::atoi(argv[7]));
  if (connection < 0 || page_id < 0 || device_fd < -1 || trace_fd < -1 || block_fd < -1 ||
      panel <= 0)
    return 2;
  // The guard outlives whatever ends the panel: every signal that would end or stop it is
  // ignored (SIGKILL and SIGSTOP cannot be); it ends when the panel does.
  for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                SIGXCPU, SIGXFSZ, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU})
    std::signal(s, SIG_IGN);
  const GuardPage* page = MapGuardPage(page_id);
  if (!page) return 2;
  // Mapped now, so that the end waits on nothing more; a panel without a shared block has none.
  StatusBlock* block = MapPanelStatusBlock(block_fd);
  // The panel by a descriptor of its own, so that a hung panel's signal cannot reach another
  // process that has taken its number since.
  const int panel_fd = static_cast<int>(::syscall(SYS_pidfd_open, panel, 0));
  if (::write(connection, kGuardReadyWord, sizeof kGuardReadyWord - 1) < 0) return 1;

  const PanelEnd end = WatchPanel(connection, *page, kHeartbeatTimeoutMs);
  if (end == PanelEnd::Goodbye) return 0;
  auto end_panel = [&] {
    if (panel_fd >= 0)
      ::syscall(SYS_pidfd_send_signal, panel_fd, SIGKILL, nullptr, 0);
    else if (::getppid() == panel)
      ::kill(panel, SIGKILL);
    // Dead once its end of the connection has closed: no write of its own can come after.
    const int64_t until = NowMs() + kPanelEndWaitMs;
    char bytes[64];
    while (NowMs() < until) {
      struct pollfd link = {connection, POLLIN, 0};
      if (::poll(&link, 1, kPollMs) > 0 && ::read(connection, bytes, sizeof bytes) <= 0) return;
    }
  };
  auto latched_off = [&] {
    if (!block) return;
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    LeaveGuardWord(*block, panel, static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
  };
  const std::string line = ActOnPanelEnd(end, *page, DeviceWriter(page->device, device_fd),
                                         trace_fd, end_panel, latched_off);
  WriteWithin(2, line.data(), line.size());
  return 0;
}

}  // namespace gm
