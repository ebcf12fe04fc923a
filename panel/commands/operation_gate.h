// One operation at a time. Park, home, a marking run, rotate-and-mark, a frame and a resume each
// hold the machine from their start to their return; a click or key handled at one of their
// yields that would start another is refused on the status line, naming the one that runs and
// the key that stops it. Nothing moves then, and the stop request is left as it stands. The
// toggles and the jogs are no operation here: they still act inside a run. The operations and
// their words are those of console/operation_table.h; OperationScope passes the gate for them.
#pragma once

#include <string>

#include "console/operation_table.h"

namespace gm {

// The refusal's caption: "Home refused: marking run in progress - Esc stops it".
std::string RefusalWhileRunning(Operation asked, Operation running);

// The start of an operation: it runs until the object goes, unless another already runs, in
// which case it is refused (said on the status line) and `refused()` is true.
class OperationStart {
 public:
  explicit OperationStart(Operation operation);
  ~OperationStart();
  OperationStart(const OperationStart&) = delete;
  OperationStart& operator=(const OperationStart&) = delete;

  bool refused() const { return refused_; }

 private:
  bool refused_ = false;
};

// True while one of the operations runs.
bool OperationRunning();

}  // namespace gm
