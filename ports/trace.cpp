// The two port trace files and the tracing wrapper around a backend.
#include "ports/trace.h"

#include <charconv>
#include <string_view>

#include "guard/guard_page.h"
#include "ports/shared_guard_page.h"

namespace gm {

namespace trace_detail {
LineOutput* routines_trace = nullptr;
}  // namespace trace_detail

namespace {
LineOutput* g_machine_trace = nullptr;
LineOutput*& g_routines_trace = trace_detail::routines_trace;

constexpr char kClosingLine[] = "end";

// The machine trace keeps its buffer, and what a laser hold-off kept back, in the page it shares
// with the guard (a page of its own without one): a panel killed with lines unwritten has them
// written by its guard, which then starts its own lines on a fresh line.
GuardPage& MachinePage() {
  if (GuardPage* shared = SharedGuardPage()) return *shared;
  static GuardPage* own = new GuardPage();
  return *own;
}

// One line "NAME A B" or "NAME A = B" (`separator` " " or " = "), written to `file` when open.
void Line(LineOutput* file, const char* name, int a, const char* separator, int b) {
  if (!file) return;
  char text[64];
  char* at = text;
  char* const end = text + sizeof text;
  for (const char* c = name; *c && at < end - 32; ++c) *at++ = *c;
  *at++ = ' ';
  at = std::to_chars(at, end, a).ptr;
  for (const char* c = separator; *c; ++c) *at++ = *c;
  at = std::to_chars(at, end, b).ptr;
  *at++ = '\n';
  file->Write(std::string_view(text, static_cast<size_t>(at - text)));
}
void Line(LineOutput* file, const char* name, int a) {
  if (!file) return;
  char text[48];
  char* at = text;
  char* const end = text + sizeof text;
  for (const char* c = name; *c && at < end - 16; ++c) *at++ = *c;
  *at++ = ' ';
  at = std::to_chars(at, end, a).ptr;
  *at++ = '\n';
  file->Write(std::string_view(text, static_cast<size_t>(at - text)));
}

class TracingBackend : public PortBackend {
 public:
  explicit TracingBackend(std::shared_ptr<PortBackend> inner) : inner_(std::move(inner)) {}

  void Out(int16_t port, int16_t value) override {
    Line(g_machine_trace, "out", port, " ", value);
    inner_->Out(port, value);
  }
  void OutW(int32_t port, int32_t value) override {
    Line(g_machine_trace, "outw", port, " ", value);
    inner_->OutW(port, value);
  }
  int32_t InpB(int32_t port) override {
    int32_t result = inner_->InpB(port);
    Line(g_machine_trace, "inpb", port, " = ", result);
    return result;
  }
  int16_t InputByte(int16_t which) override {
    int16_t result = inner_->InputByte(which);
    Line(g_machine_trace, "input_byte", which, " = ", result);
    return result;
  }
  void OutPor(int16_t port, int16_t value) override {
    Line(g_machine_trace, "outpor", port, " ", value);
    inner_->OutPor(port, value);
  }
  void AttachRegisterBlock(int32_t base) override { inner_->AttachRegisterBlock(base); }
  SharedDevice Device() const override { return inner_->Device(); }

 private:
  std::shared_ptr<PortBackend> inner_;
};

void Open(LineOutput** file, const char* what, const std::string& path) {
  delete *file;
  *file = nullptr;
  *file = new LineOutput(what, path, kClosingLine);
}

}  // namespace

void StartTrace(const std::string& path) {
  Open(&g_machine_trace, "the trace", path);
  g_machine_trace->ShareTail(&MachinePage());
}

const GuardPage& MachineTracePage() {
  return MachinePage();
}

int MachineTraceFd() {
  return g_machine_trace ? g_machine_trace->fd() : -1;
}

void HoldTraceWrites() {
  if (g_machine_trace) g_machine_trace->HoldWrites();
}

void ReleaseTraceWrites() {
  if (g_machine_trace) g_machine_trace->ReleaseWrites();
}

void StartRoutinesTrace(const std::string& path) {
  Open(&g_routines_trace, "the routines' trace", path);
}

void StopTrace() {
  for (LineOutput** file : {&g_machine_trace, &g_routines_trace}) {
    delete *file;  // closes it with its closing line
    *file = nullptr;
  }
}

void TraceLine(const std::string& line) {
  for (LineOutput* file : {g_machine_trace, g_routines_trace}) {
    if (!file) continue;
    file->Write(line);
    file->Write("\n");
  }
}

void TraceDelay(int32_t n) {
  Line(g_machine_trace, "delay", n);
  Line(g_routines_trace, "delay", n);
}

void TraceOperation(const char* word, bool start) {
  TraceLine(std::string(start ? "operation start " : "operation end ") + word);
}

void TraceYield() {
  for (LineOutput* file : {g_machine_trace, g_routines_trace})
    if (file) file->Write("yield\n");
}

void trace_detail::RoutineWrite(const char* routine, int32_t port, int32_t value) {
  Line(g_routines_trace, routine, port, " ", value);
}

void trace_detail::RoutineRead(const char* routine, int32_t port, int32_t result) {
  Line(g_routines_trace, routine, port, " = ", result);
}

std::shared_ptr<PortBackend> MakeTracingBackend(std::shared_ptr<PortBackend> inner) {
  return std::make_shared<TracingBackend>(std::move(inner));
}

}  // namespace gm
