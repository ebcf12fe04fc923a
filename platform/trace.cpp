// The two port trace files and the tracing wrapper around a backend.
#include "platform/trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/guard_link.h"
#include "platform/runtime_error.h"

namespace gm {

namespace trace_detail {
std::FILE* routines_trace = nullptr;
}  // namespace trace_detail

namespace {
std::FILE* g_machine_trace = nullptr;
std::FILE*& g_routines_trace = trace_detail::routines_trace;

// The machine trace keeps its stdio buffer, and what a laser hold-off kept back, in the page it
// shares with the guard (a page of its own without one), and says there after every line which
// complete lines are not yet in the file: a panel killed with them unwritten has them written by
// its guard, which then starts its own lines on a fresh line. The file is written through the
// functions below (a stdio cookie), which keep that account and hold writes back while asked.
struct MachineTraceFile {
  int fd = -1;
  GuardPage* page = nullptr;
};
MachineTraceFile g_machine_file;
bool g_writes_held = false;

GuardPage& MachinePage() {
  if (GuardPage* shared = SharedGuardPage()) return *shared;
  static GuardPage* own = new GuardPage();
  return *own;
}

bool WriteAll(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t done = ::write(fd, bytes, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    bytes += done;
    size -= static_cast<size_t>(done);
  }
  return true;
}

// What a hold-off kept back goes first.
bool WriteHeldBack(MachineTraceFile& file) {
  GuardPage& page = *file.page;
  TraceTail tail = page.Tail();
  if (tail.deferred == 0) return true;
  if (!WriteAll(file.fd, page.deferred_bytes, static_cast<size_t>(tail.deferred))) return false;
  tail.committed += tail.deferred;
  tail.committed_ends_line = page.deferred_bytes[tail.deferred - 1] == '\n';
  tail.deferred = 0;
  page.SetTail(tail);
  return true;
}

ssize_t WriteMachineTrace(void* cookie, const char* bytes, size_t size) {
  auto& file = *static_cast<MachineTraceFile*>(cookie);
  GuardPage& page = *file.page;
  TraceTail tail = page.Tail();
  if (size == 0) return 0;
  // stdio hands over its buffer's content and starts the buffer afresh: none of it is pending.
  tail.pending_begin = tail.pending_end = 0;
  if (g_writes_held && static_cast<size_t>(tail.deferred) + size <= GuardPage::kDeferredBuffer) {
    std::memcpy(page.deferred_bytes + tail.deferred, bytes, size);
    tail.deferred += static_cast<int64_t>(size);
    page.SetTail(tail);
    return static_cast<ssize_t>(size);
  }
  if (!WriteHeldBack(file) || !WriteAll(file.fd, bytes, size)) return -1;
  tail = page.Tail();
  tail.committed += static_cast<int64_t>(size);
  tail.committed_ends_line = bytes[size - 1] == '\n';
  tail.pending_begin = tail.pending_end = 0;
  page.SetTail(tail);
  return static_cast<ssize_t>(size);
}

int CloseMachineTrace(void* cookie) {
  auto& file = *static_cast<MachineTraceFile*>(cookie);
  const bool written = WriteHeldBack(file);
  const int closed = ::close(file.fd);
  file.fd = -1;
  return written && closed == 0 ? 0 : -1;
}

// After every line of the machine trace: the complete lines stdio still holds.
void NotePending() {
  std::FILE* file = g_machine_trace;
  if (!file) return;
  GuardPage& page = *g_machine_file.page;
#ifdef __GLIBC__
  const char* buffer = page.trace_buffer;
  if (file->_IO_write_base < buffer || file->_IO_write_ptr > buffer + GuardPage::kTraceBuffer)
    return;
  TraceTail tail = page.Tail();
  tail.pending_begin = file->_IO_write_base - buffer;
  tail.pending_end = file->_IO_write_ptr - buffer;
  page.SetTail(tail);
#else
  (void)page;  // only the written lines count: the guard starts on a fresh line after them
#endif
}

void Line(std::FILE* file, const char* format, int a, int b) {
  if (!file) return;
  std::fprintf(file, format, a, b);
  std::fputc('\n', file);
  if (file == g_machine_trace) NotePending();
}

void Both(const char* format, int a, int b = 0) {
  Line(g_machine_trace, format, a, b);
  Line(g_routines_trace, format, a, b);
}

class TracingBackend : public PortBackend {
 public:
  explicit TracingBackend(std::shared_ptr<PortBackend> inner) : inner_(std::move(inner)) {}

  void Out(int16_t port, int16_t value) override {
    Line(g_machine_trace, "out %d %d", port, value);
    inner_->Out(port, value);
  }
  void OutW(int32_t port, int32_t value) override {
    Line(g_machine_trace, "outw %d %d", port, value);
    inner_->OutW(port, value);
  }
  int32_t InpB(int32_t port) override {
    int32_t result = inner_->InpB(port);
    Line(g_machine_trace, "inpb %d = %d", port, result);
    return result;
  }
  int16_t InputByte(int16_t which) override {
    int16_t result = inner_->InputByte(which);
    Line(g_machine_trace, "input_byte %d = %d", which, result);
    return result;
  }
  void OutPor(int16_t port, int16_t value) override {
    Line(g_machine_trace, "outpor %d %d", port, value);
    inner_->OutPor(port, value);
  }
  void AttachRegisterBlock(int32_t base) override { inner_->AttachRegisterBlock(base); }
  SharedDevice Device() const override { return inner_->Device(); }

 private:
  std::shared_ptr<PortBackend> inner_;
};

void Open(std::FILE** file, const std::string& path) {
  if (*file) std::fclose(*file);
  *file = std::fopen(path.c_str(), "w");
  if (!*file) throw RuntimeError(ErrorCode::PathFileAccessError, path, std::strerror(errno));
  std::setvbuf(*file, nullptr, _IOFBF, 1 << 16);
}

}  // namespace

void StartTrace(const std::string& path) {
  if (g_machine_trace) std::fclose(g_machine_trace);
  g_machine_trace = nullptr;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw RuntimeError(ErrorCode::PathFileAccessError, path, std::strerror(errno));
  g_machine_file.fd = fd;
  g_machine_file.page = &MachinePage();
  g_machine_file.page->SetTail({});
  cookie_io_functions_t functions = {nullptr, WriteMachineTrace, nullptr, CloseMachineTrace};
  g_machine_trace = ::fopencookie(&g_machine_file, "w", functions);
  if (!g_machine_trace) {
    const int error = errno;
    ::close(fd);
    throw RuntimeError(ErrorCode::PathFileAccessError, path, std::strerror(error));
  }
  std::setvbuf(g_machine_trace, g_machine_file.page->trace_buffer, _IOFBF, GuardPage::kTraceBuffer);
}

const GuardPage& MachineTracePage() {
  return g_machine_file.page ? *g_machine_file.page : MachinePage();
}

int MachineTraceFd() {
  return g_machine_trace ? g_machine_file.fd : -1;
}

void HoldTraceWrites() {
  g_writes_held = true;
}

void ReleaseTraceWrites() {
  if (!g_writes_held) return;
  g_writes_held = false;
  if (!g_machine_trace) return;
  WriteHeldBack(g_machine_file);
  std::fflush(g_machine_trace);
  NotePending();
}

void StartRoutinesTrace(const std::string& path) {
  Open(&g_routines_trace, path);
}

void StopTrace() {
  for (std::FILE** file : {&g_machine_trace, &g_routines_trace}) {
    if (*file) std::fclose(*file);
    *file = nullptr;
  }
}

bool TraceOn() {
  return g_machine_trace != nullptr;
}

bool RoutinesTraceOn() {
  return g_routines_trace != nullptr;
}

void TraceLine(const std::string& line) {
  for (std::FILE* file : {g_machine_trace, g_routines_trace}) {
    if (!file) continue;
    std::fputs(line.c_str(), file);
    std::fputc('\n', file);
  }
  NotePending();
}

void TraceDelay(int32_t n) {
  Both("delay %d", n);
}

void TraceYield() {
  for (std::FILE* file : {g_machine_trace, g_routines_trace})
    if (file) std::fputs("yield\n", file);
  NotePending();
}

void trace_detail::RoutineWrite(const char* routine, int32_t port, int32_t value) {
  std::fprintf(g_routines_trace, "%s %d %d\n", routine, port, value);
}

void trace_detail::RoutineRead(const char* routine, int32_t port, int32_t result) {
  std::fprintf(g_routines_trace, "%s %d = %d\n", routine, port, result);
}

std::shared_ptr<PortBackend> MakeTracingBackend(std::shared_ptr<PortBackend> inner) {
  return std::make_shared<TracingBackend>(std::move(inner));
}

}  // namespace gm
