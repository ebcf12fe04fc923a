// "Check export" on the machine as it stands.
#include "panel/commands/check_export.h"

#include "motion/delay.h"
#include "panel/commands/position_lock.h"
#include "platform/paths.h"
#include "platform/position_marker.h"

namespace gm {

ExportCheck CheckExportNow() {
  ExportCheckInput in = ExportCheckInputOfMachine();
  in.pass_time_ns = PassTime();
  ExportCheck check = CheckExport(in);
  // The button refuses before it converts anything while the position is uncertain.
  if (PositionUncertain())
    check.refusals.insert(check.refusals.begin(),
                          {ProgramFile(kPositionFileName) + (PositionUnknown() ? "" : ".moving"), 0,
                           "", PositionLockStatus()});
  return check;
}

}  // namespace gm
