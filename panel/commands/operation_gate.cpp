// The one operation that runs, and the refusal of a second one started at its yields.
#include "panel/commands/operation_gate.h"

#include <optional>

#include "platform/runtime_error.h"
#include "platform/status_line.h"

namespace gm {

namespace {

std::optional<Operation> g_running;

// The operator's names: what a button or key asks for, and what runs.
const char* AskedName(Operation operation) {
  switch (operation) {
    case Operation::Park:
      return "Park";
    case Operation::Home:
      return "Home";
    case Operation::Mark:
      return "MARK";
    case Operation::GetDataAndMark:
      return "Get Data and MARK";
    case Operation::RotateAndMark:
      return "Rotate and mark";
    case Operation::Frame:
      return "Frame";
    case Operation::Resume:
      return "Resume";
  }
  return "";
}

const char* RunningName(Operation operation) {
  switch (operation) {
    case Operation::Park:
      return "park";
    case Operation::Home:
      return "homing";
    case Operation::Mark:
    case Operation::GetDataAndMark:
      return "marking run";
    case Operation::RotateAndMark:
      return "rotate and mark";
    case Operation::Frame:
      return "frame";
    case Operation::Resume:
      return "resumed marking run";
  }
  return "";
}

}  // namespace

std::string RefusalWhileRunning(Operation asked, Operation running) {
  return std::string(AskedName(asked)) + " refused: " + RunningName(running) +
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
