// The life of the process: Main, the window's load, paint and unload handlers, and how a
// termination signal reaches the machine.
#pragma once

#include <functional>
#include <string>

#include "files/runtime_error.h"

namespace gm {

// What Label7 and the standard error stream say at a start after an abnormal end.
extern const char* const kPositionUncertainStatus;
extern const char* const kPositionUncertainReport;
// The same start with --accept-saved-position (standard error stream only).
extern const char* const kPositionAcceptedReport;
// Label7 after start-up when the program's folder takes no position marker.
extern const char* const kMarkerFailedStatus;
// Added to the error report of a position file that cannot be written at the close.
extern const char* const kPositionNotSaved;

// What to do about an error that ended start-up, where there is more to say than its report: a
// program's folder without para.txt names the folder looked in, --home and the demo. Empty
// otherwise.
std::string StartupAdvice(const RuntimeError& error);

// Prepares the machine state, reads the port, parameter and position files, parks, fills the
// tables, latches the start outputs and shows the panel. A marker left by a run that did not end
// cleanly is reported after the park; from the end of start-up on, the first axis step writes one.
void Main();
void PanelLoad();
void PanelPaint();
// Last output byte (the laser bit at its off level), control register 0, position file written
// and the position marker removed (kept while the position is uncertain). The caller then ends
// the process.
void PanelUnload();
// Makes the four routines above, and the focus adjustment of Text4, the window's handlers.
void InstallPanelHandlers();
// The machine's side of a termination signal: its notice sets StopRequested to -1 (again at every
// yield after it), and a second signal calls `end_now` with the exit status.
void ConnectTermination(std::function<void(int status)> end_now);

}  // namespace gm
