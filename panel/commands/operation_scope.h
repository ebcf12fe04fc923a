// An operator's operation from its start to its return, however it returns: the one object a
// handler opens. Named by its Operation (console/operation_table.h), it passes the operation gate
// (one at a time), writes the trace's operation lines at its start and end, journals its start
// and end rows, and from Begin() publishes its activity to the console and makes it stoppable.
//
//   OperationScope op(Operation::Frame, kAbcPath);
//   if (op.refused()) return;                   // another runs: said, nothing kept
//   if (const char* why = RefusedUntilHomed())  // journaled as refused, nothing moved
//     return op.Refused(why);
//   op.Begin();                                 // it moves: HOMING, FRAMING, ... and STOP
//   RunFrame();
//   op.TakeMarkingOutcome();
#pragma once

#include <optional>
#include <string>

#include "console/console_state.h"
#include "console/operation_table.h"
#include "panel/commands/journal_scope.h"
#include "panel/commands/operation_gate.h"

namespace gm {

class OperationScope {
 public:
  // `point_file` goes to the journal's start row; the journal reads the stone itself, after the
  // gate, from the export a Get Data and MARK converts.
  explicit OperationScope(Operation operation, const std::string& point_file = "");
  ~OperationScope();
  OperationScope(const OperationScope&) = delete;
  OperationScope& operator=(const OperationScope&) = delete;

  // Another operation runs: refused on the status line (operation_gate.h), nothing traced or
  // journaled; the handler returns at once.
  bool refused() const { return refused_; }
  // From here the operation moves: its activity is published as running and a STOP or Esc stops
  // it, until the scope ends. An operation without an activity (park) ends a stop at its end.
  void Begin();

  // The journal's end row (journal_scope.h); no effect for an operation the journal does not keep.
  void Refused(const std::string& reason);
  void Failed(const std::string& reason);
  void TakeMarkingOutcome();
  void SetLaserOnSeconds(double seconds);

 private:
  const OperationEntry& entry_;
  bool refused_ = false;
  bool began_ = false;
  int exceptions_;  // uncaught when it started: an error that ends it is more
  // Made in this order, ended in the reverse one.
  std::optional<OperationStart> gate_;
  std::optional<JournalScope> journal_;
  std::optional<ActivityScope> activity_;
};

}  // namespace gm
