// The one operation that runs, and the refusal of a second one started at its yields.
#include "panel/commands/operation_gate.h"

#include <optional>

#include "files/runtime_error.h"
#include "toolkit/status_line.h"

namespace gm {

namespace {

std::optional<Operation> g_running;

}  // namespace

std::string RefusalWhileRunning(Operation asked, Operation running) {
  return std::string(EntryOf(asked).asked) + " refused: " + EntryOf(running).running +
         " in progress - Esc stops it";
}

OperationStart::OperationStart(Operation operation) {
  if (g_running) {
    refused_ = true;
    // A caption that cannot be shown does not end the running operation.
    const std::string caption = RefusalWhileRunning(operation, *g_running);
    ResumeNext([&] { ShowErrorStatus(caption); });
    return;
  }
  g_running = operation;
}

OperationStart::~OperationStart() {
  if (!refused_) g_running.reset();
}

bool OperationRunning() {
  return g_running.has_value();
}

}  // namespace gm
