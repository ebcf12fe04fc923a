// STOP from the console, as the routines see it. The console's request is looked at at every look
// of a Delay's wait and after every yield's events (status_block.h). While no operation runs
// (homing, a jog, rotate-and-mark, the marking run) it is taken and does nothing. At a yield it is
// the panel's Esc there. Between yields it holds the laser off at the port at once when it fires
// there, sets the stop request the operations poll at their yields (StopRequested = -1) and asks
// the loops that step without yielding (the positioning on the first record, the homing's
// back-off, a jog, rotate-and-mark) to end at their next step.
#pragma once

#include <cstdint>

namespace gm {

// `esc_at_yield`: what Esc typed on the panel does, for a STOP seen at a yield.
void InstallConsoleStop(void (*esc_at_yield)());

// An operation from its start to its end; they nest. The outermost start and end forget a stop
// asked before.
void BeginStoppableOperation();
void EndStoppableOperation();
bool StoppableOperationRunning();

// A STOP came between yields in the operation that runs: a loop that steps ends before its next
// step (the stop state's, ports/stop_state.h).
bool StepStopAsked();
// An Esc typed on the panel waits for the next yield. The moves of the marking run that must not
// wait for it (the positioning before the laser comes on, the return and the final rotation)
// look for it before each step: one found is taken as a STOP between yields. True when one was.
bool TakeEscTypedMeanwhile();
// The STOPs taken between yields (Escs found so included) since the process started: a move that
// ends on a stop asked during it compares this with the count at its start.
uint64_t StopsTakenBetweenYields();
// The last operation that ended was ended by a STOP between yields (a command of several
// operations, the two homings of a click, does not go on).
bool LastOperationStopped();
// Monotonic clock, in nanoseconds, of the last stop asked (a STOP taken between yields or at a
// yield during an operation, an Esc, a signal: the stop state's); 0 until one is.
int64_t ConsoleStopTakenNs();
// No operation, no STOP, nothing installed (tests).
void ResetConsoleStop();

}  // namespace gm
