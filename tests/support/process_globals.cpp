// The reset of the process-wide records, lowest library first.
#include "support/process_globals.h"

#include "console/console_state.h"
#include "core/machine_state.h"
#include "files/paths.h"
#include "marking/marking_run.h"
#include "marking/run_journal.h"
#include "motion/console_stop.h"
#include "motion/delay.h"
#include "ports/line_output.h"
#include "ports/ports.h"
#include "ports/position_marker.h"
#include "ports/realtime_check.h"
#include "ports/termination.h"
#include "ports/trace.h"
#include "status/status_block.h"
#include "toolkit/toolkit.h"

namespace gm::test {

// Puts the process-wide records back to their starting state, so that one test neither inherits
// from another nor leaves anything behind. StationTest runs it at both ends of a test.
void ResetProcessGlobals() {
  StopTrace();
  ResetLostOutput();
  ResetTermination();
  ResetRealtimeRequests();
  ResetPositionMarker();
  SetLaserOffLevel(nullptr);
  InstallPortBackend(nullptr);
  ResetToolkitState();
  // StationTest::SetUp points both folders at its scratch folder afterwards, so this reset has to
  // run before that.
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
