// The reset of the process-wide records, lowest library first.
#include "support/process_globals.h"

#include "console/console_state.h"
#include "core/machine_state.h"
#include "marking/marking_run.h"
#include "marking/run_journal.h"
#include "motion/console_stop.h"
#include "motion/delay.h"
#include "platform/line_output.h"
#include "platform/paths.h"
#include "platform/ports.h"
#include "platform/position_marker.h"
#include "platform/realtime_check.h"
#include "platform/status_block.h"
#include "platform/termination.h"
#include "platform/toolkit.h"
#include "platform/trace.h"

namespace gm::test {

void ResetProcessGlobals() {
  StopTrace();
  ResetLostOutput();
  ResetTermination();
  ResetRealtimeRequests();
  ResetPositionMarker();
  SetLaserOffLevel(nullptr);
  InstallPortBackend(nullptr);
  ResetToolkitState();
  SetProgramFolder(".");
  SetDriveCFolder("drive_c");
  ResetMachine();
  ResetMarkingRunState();
  ResetConsoleActivity();
  ResetConsoleStop();
  ResetStatusBlock();
  SetDelayAlarm(0, nullptr);
  ResetJournalState();
}

}  // namespace gm::test
