// The two marking buttons: "MARK " runs the marking pass over the point file as it stands;
// "Get Data and MARK" first turns the planning export into the point files.
#include "files/paths.h"
#include "files/runtime_error.h"
#include "marking/marking_run.h"
#include "marking/resume_file.h"
#include "panel/commands/button_clicks.h"
#include "panel/commands/guard_lock.h"
#include "panel/commands/operation_scope.h"
#include "panel/commands/position_lock.h"
#include "pathdata/convert_export.h"
#include "ports/guard_link.h"
#include "toolkit/status_line.h"
#include "toolkit/toolkit.h"

namespace gm {

void Command6Click() {
  OperationScope op(Operation::Mark, kAbcPath);
  if (op.refused()) return;
  if (const char* reason = RefusedUntilHomed()) {
    op.Refused(reason);
    return;
  }
  if (RefusedWithoutGuard()) {
    op.Refused(kNoGuardCaption);
    return;
  }
  op.Begin();
  RunMarking();
  op.TakeMarkingOutcome();
}

void Command2Click() {
  // Refused inside another run before anything is converted: the point file stays the running
  // run's.
  OperationScope op(Operation::GetDataAndMark, kAbcPath);
  if (op.refused()) return;
  if (const char* reason = RefusedUntilHomed()) {  // nothing converted either
    op.Refused(reason);
    return;
  }
  if (RefusedWithoutGuard()) {
    op.Refused(kNoGuardCaption);
    return;
  }
  ShowStatus("");
  try {
    ConvertExport();
  } catch (const RuntimeError& error) {
    // Nothing is marked from a conversion that failed; the reason stays on the status line.
    const std::string reason = error.detail().empty() ? error.what() : error.detail();
    ShowErrorStatus(reason);
    op.Refused(reason);
    return;
  }
  // A new path: the offer of a run stopped on the old one goes.
  std::string kept;
  RemoveResumeOffer(&kept);
  ShowStatus("Data Conversion Over");
  op.Begin();
  RunMarking();
  op.TakeMarkingOutcome();
  // A run that could not mark its path leaves its reason on the status line.
  if (!MarkingRunProblem().empty()) return;
  SetVisible(ControlId::Label7, false);
  RepaintNow();
}

}  // namespace gm
