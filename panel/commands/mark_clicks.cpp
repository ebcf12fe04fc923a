// The two marking buttons: "MARK " runs the marking pass over the point file as it stands;
// "Get Data and MARK" first turns the planning export into the point files.
#include "console/console_state.h"
#include "marking/marking_run.h"
#include "marking/resume_file.h"
#include "panel/commands/button_clicks.h"
#include "panel/commands/guard_lock.h"
#include "panel/commands/journal_scope.h"
#include "panel/commands/operation_gate.h"
#include "panel/commands/position_lock.h"
#include "pathdata/convert_export.h"
#include "platform/guard_link.h"
#include "platform/paths.h"
#include "platform/runtime_error.h"
#include "platform/status_line.h"
#include "platform/toolkit.h"

namespace gm {

void Command6Click() {
  OperationStart mark(Operation::Mark);
  if (mark.refused()) return;
  JournalScope journal(JournalOperation::Mark, "", kAbcPath);
  if (RefusedUntilHomed()) {
    journal.Refused(PositionLockStatus());
    return;
  }
  if (RefusedWithoutGuard()) {
    journal.Refused(kNoGuardCaption);
    return;
  }
  ActivityScope marking(Activity::Marking);
  RunMarking();
  journal.TakeMarkingOutcome();
}

void Command2Click() {
  // Refused inside another run before anything is converted: the point file stays the running
  // run's.
  OperationStart mark(Operation::GetDataAndMark);
  if (mark.refused()) return;
  JournalScope journal(JournalOperation::GetDataAndMark, ExportStoneId(MapWindowsPath(kExportPath)),
                       kAbcPath);
  if (RefusedUntilHomed()) {  // nothing converted either
    journal.Refused(PositionLockStatus());
    return;
  }
  if (RefusedWithoutGuard()) {
    journal.Refused(kNoGuardCaption);
    return;
  }
  ShowStatus("");
  try {
    ConvertExport();
  } catch (const RuntimeError& error) {
    // Nothing is marked from a conversion that failed; the reason stays on the status line.
    const std::string reason = error.detail().empty() ? error.what() : error.detail();
    ShowErrorStatus(reason);
    journal.Refused(reason);
    return;
  }
  // A new path: the offer of a run stopped on the old one goes.
  std::string kept;
  RemoveResumeOffer(&kept);
  ShowStatus("Data Conversion Over");
  {
    ActivityScope marking(Activity::Marking);
    RunMarking();
  }
  journal.TakeMarkingOutcome();
  // A run that could not mark its path leaves its reason on the status line.
  if (!MarkingRunProblem().empty()) return;
  SetVisible(ControlId::Label7, false);
  RepaintNow();
}

}  // namespace gm
