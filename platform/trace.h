// The port trace: one line per port call in the order made, plus a line per Delay and per
// yield, written to a file so that external tools can decode the latch protocol. Line shapes,
// all numbers decimal:
//   out PORT VALUE | outw PORT VALUE | inpb PORT = RESULT | input_byte 1 = RESULT |
//   outpor 769 VALUE | delay N | yield
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ports.h"

namespace gm {

// Opens (truncates) `path` as the trace file; raises RuntimeError when it cannot be created.
void StartTrace(const std::string& path);
void StopTrace();
bool TraceOn();
// Appends one line (without its line end) when a trace is open.
void TraceLine(const std::string& line);
void TraceDelay(int32_t n);
void TraceYield();

// Wraps a backend so that every call is traced, then passed on unchanged.
std::shared_ptr<PortBackend> MakeTracingBackend(std::shared_ptr<PortBackend> inner);

}  // namespace gm
