// The operation's gate, trace lines, journal rows and published activity, opened and closed as
// one.
#include "panel/commands/operation_scope.h"

#include <exception>

#include "ports/trace.h"

namespace gm {

OperationScope::OperationScope(Operation operation, const std::string& point_file)
    : entry_(EntryOf(operation)), exceptions_(std::uncaught_exceptions()) {
  if (entry_.one_at_a_time) {
    gate_.emplace(operation);
    if (gate_->refused()) {
      refused_ = true;
      return;
    }
  }
  TraceOperation(entry_.word, true);
  if (entry_.journal) journal_.emplace(*entry_.journal, point_file);
}

OperationScope::~OperationScope() {
  if (refused_) return;
  activity_.reset();
  if (began_ && !entry_.activity && std::uncaught_exceptions() == exceptions_) {
    try {
      NoteParked();
    } catch (const std::exception&) {
      // The console's refresh must not turn the operation's end into a failure.
    }
  }
  journal_.reset();
  try {
    TraceOperation(entry_.word, false);
  } catch (const std::exception&) {
    // A trace line that cannot be made (memory) leaves the trace without it, not the panel.
  }
}

void OperationScope::Begin() {
  if (refused_ || began_) return;
  began_ = true;
  if (entry_.activity) activity_.emplace(*entry_.activity);
}

void OperationScope::Refused(const std::string& reason) {
  if (journal_) journal_->Refused(reason);
}

void OperationScope::Failed(const std::string& reason) {
  if (journal_) journal_->Failed(reason);
}

void OperationScope::TakeMarkingOutcome() {
  if (journal_) journal_->TakeMarkingOutcome();
}

void OperationScope::SetLaserOnSeconds(double seconds) {
  if (journal_) journal_->SetLaserOnSeconds(seconds);
}

}  // namespace gm
