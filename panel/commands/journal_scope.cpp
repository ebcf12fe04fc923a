// The journal's start and end lines of an operator's command.
#include "panel/commands/journal_scope.h"

#include <cstdio>
#include <exception>

#include "core/machine_state.h"
#include "marking/marking_run.h"
#include "platform/termination.h"

namespace gm {

namespace {

bool StopRequestedNow() {
  return Machine().StopRequested.value() == -1;
}

std::string SignalEnding() {
  return "ended by signal " + std::to_string(TerminationSignal());
}

}  // namespace

JournalScope::JournalScope(JournalOperation operation, const std::string& stone,
                           const std::string& point_file)
    : run_(JournalStarted(operation, stone, point_file)) {}

JournalScope::~JournalScope() {
  try {
    if (!result_set_) {
      if (std::uncaught_exceptions() > 0)
        end_.result = "failed: ended by an error";
      else if (TerminationNoticed())
        end_.result = SignalEnding();
      else
        end_.result = StopRequestedNow() ? "stopped" : "completed";
    }
    JournalEnded(run_, end_);
  } catch (...) {
    // The journal never turns a command's end into a failure.
  }
}

void JournalScope::Refused(const std::string& reason) {
  end_.result = "refused: " + reason;
  result_set_ = true;
}

void JournalScope::TakeMarkingOutcome() {
  const MarkingRunOutcome& o = LastMarkingRunOutcome();
  result_set_ = true;
  if (o.records > 0) end_.records = std::to_string(o.records);
  if (o.end == MarkingRunOutcome::End::Completed || o.end == MarkingRunOutcome::End::Stopped) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", o.laser_on_s);
    end_.laser_on_s = seconds;
  }
  switch (o.end) {
    case MarkingRunOutcome::End::Refused:
      end_.result = "refused: " + o.problem;
      return;
    case MarkingRunOutcome::End::Failed:
      end_.result = "failed: " + o.problem;
      return;
    case MarkingRunOutcome::End::Completed:
      end_.result = "completed";
      return;
    case MarkingRunOutcome::End::Stopped: {
      const std::string at = "stopped at record " + std::to_string(o.stopped_at);
      end_.result = TerminationNoticed() ? SignalEnding() + " (" + at + ")" : at;
      return;
    }
  }
}

}  // namespace gm
