// The two port trace files and the tracing wrapper around a backend.
#include "platform/trace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/runtime_error.h"

namespace gm {

namespace trace_detail {
std::FILE* routines_trace = nullptr;
}  // namespace trace_detail

namespace {
std::FILE* g_machine_trace = nullptr;
std::FILE*& g_routines_trace = trace_detail::routines_trace;

void Line(std::FILE* file, const char* format, int a, int b) {
  if (!file) return;
  std::fprintf(file, format, a, b);
  std::fputc('\n', file);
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
  Open(&g_machine_trace, path);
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
}

void TraceDelay(int32_t n) {
  Both("delay %d", n);
}

void TraceYield() {
  for (std::FILE* file : {g_machine_trace, g_routines_trace})
    if (file) std::fputs("yield\n", file);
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
