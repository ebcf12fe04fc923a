// The port trace file and the tracing wrapper around a backend.
#include "platform/trace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/runtime_error.h"

namespace gm {

namespace {
std::FILE* g_trace = nullptr;

class TracingBackend : public PortBackend {
 public:
  explicit TracingBackend(std::shared_ptr<PortBackend> inner) : inner_(std::move(inner)) {}

  void Out(int16_t port, int16_t value) override {
    Line("out %d %d", port, value);
    inner_->Out(port, value);
  }
  void OutW(int32_t port, int32_t value) override {
    Line("outw %d %d", port, value);
    inner_->OutW(port, value);
  }
  int32_t InpB(int32_t port) override {
    int32_t result = inner_->InpB(port);
    Line("inpb %d = %d", port, result);
    return result;
  }
  int16_t InputByte(int16_t which) override {
    int16_t result = inner_->InputByte(which);
    Line("input_byte %d = %d", which, result);
    return result;
  }
  void OutPor(int16_t port, int16_t value) override {
    Line("outpor %d %d", port, value);
    inner_->OutPor(port, value);
  }
  void AttachRegisterBlock(int32_t base) override { inner_->AttachRegisterBlock(base); }

 private:
  static void Line(const char* format, int a, int b) {
    if (g_trace) {
      std::fprintf(g_trace, format, a, b);
      std::fputc('\n', g_trace);
    }
  }
  std::shared_ptr<PortBackend> inner_;
};
}  // namespace

void StartTrace(const std::string& path) {
  StopTrace();
  g_trace = std::fopen(path.c_str(), "w");
  if (!g_trace) throw RuntimeError(ErrorCode::PathFileAccessError, path, std::strerror(errno));
  std::setvbuf(g_trace, nullptr, _IOFBF, 1 << 16);
}

void StopTrace() {
  if (g_trace) std::fclose(g_trace);
  g_trace = nullptr;
}

bool TraceOn() {
  return g_trace != nullptr;
}

void TraceLine(const std::string& line) {
  if (!g_trace) return;
  std::fputs(line.c_str(), g_trace);
  std::fputc('\n', g_trace);
}

void TraceDelay(int32_t n) {
  if (g_trace) std::fprintf(g_trace, "delay %d\n", n);
}

void TraceYield() {
  if (g_trace) std::fputs("yield\n", g_trace);
}

std::shared_ptr<PortBackend> MakeTracingBackend(std::shared_ptr<PortBackend> inner) {
  return std::make_shared<TracingBackend>(std::move(inner));
}

}  // namespace gm
