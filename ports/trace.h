// The port traces: one line per port call in the order made, plus a line per Delay, per yield, per
// termination signal noticed, per STOP of the console taken between yields, per end of the guard
// process noticed and new guard taken in, and at each operator's operation's start and end
// (it names the operation, so that a decoded trace says what made its moves), written to a file so
// that external tools can decode the latch protocol. Two views: the machine's (the bytes as they
// reach the machine, written by the tracing wrapper placed below the laser interlock) and the
// routines' (the calls as the routines made them, above it, written by the port routines). Line
// shapes, all numbers decimal:
//   out PORT VALUE | outw PORT VALUE | inpb PORT = RESULT | input_byte 1 = RESULT |
//   outpor 769 VALUE | delay N | yield | signal N | stop | no guard | guard answers |
//   operation start WORD | operation end WORD   (WORD: console/operation_table.h, no blank)
// A trace that was written completely ends with the closing line "end"; one that ends without it
// was cut: the program was killed, or a write failed, and then, where the file could still take
// it, its last line says so and why ("cut: write failed: No space left on device", line_output.h).
// The guard process appends, after the panel has ended without closing (guard.h), the lines the
// panel had not yet written, then `guard REASON` and the port calls of its latch pass.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "guard/guard_page.h"
#include "ports/line_output.h"
#include "ports/port_backend.h"

namespace gm {

// Opens (truncates) `path` as the machine's trace; raises RuntimeError when it cannot be created.
void StartTrace(const std::string& path);
// The same for the routines' trace.
void StartRoutinesTrace(const std::string& path);
// Closes both, each with its closing line unless it was cut.
void StopTrace();
// The machine trace's descriptor (shared with the guard), -1 while it is off, and the page that
// keeps its unwritten tail (the guard's, else one of its own).
int MachineTraceFd();
const GuardPage& MachineTracePage();
// While a laser hold-off is made: the machine trace keeps its lines in memory, so that no write
// to a full pipe or a slow disk can hold up a port write; released, what was kept is written and
// the trace flushed (it then shows the laser off).
void HoldTraceWrites();
void ReleaseTraceWrites();
// Appends one line (without its line end) to each trace that is open.
void TraceLine(const std::string& line);
void TraceDelay(int32_t n);
// "operation start WORD" when `start`, else "operation end WORD"; no port access.
void TraceOperation(const char* word, bool start);
void TraceYield();
// The routines' view of one call: "ROUTINE PORT VALUE", or "ROUTINE PORT = RESULT" for a read.
// Made at every port call: the test whether that trace is open is taken in line.
namespace trace_detail {
extern LineOutput* routines_trace;
void RoutineWrite(const char* routine, int32_t port, int32_t value);
void RoutineRead(const char* routine, int32_t port, int32_t result);
}  // namespace trace_detail
inline void TraceRoutineWrite(const char* routine, int32_t port, int32_t value) {
  if (trace_detail::routines_trace) trace_detail::RoutineWrite(routine, port, value);
}
inline void TraceRoutineRead(const char* routine, int32_t port, int32_t result) {
  if (trace_detail::routines_trace) trace_detail::RoutineRead(routine, port, result);
}

// Wraps a backend so that every call is traced in the machine's view, then passed on unchanged.
std::shared_ptr<PortBackend> MakeTracingBackend(std::shared_ptr<PortBackend> inner);

}  // namespace gm
