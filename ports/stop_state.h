// The one stop state of the thread that drives the ports: whether a stop is asked of the
// operation that runs, by whom and since when, and whether an ending signal has been noticed.
// The check point (realtime_check.h) sets it as it takes a source, and the panel's Esc as it sets
// StopRequested; the step loops (StepStopAsked), the signal handling and the panel read it.
// StopRequested stays the routines' own variable, written where the routines write it.
#pragma once

#include <cstdint>
#include <string>

namespace gm {

// Who asked a stop, in the order the check point takes them.
enum StopBy : uint32_t {
  kStopBySignal = 1u << 0,   // an ending or stopping signal
  kStopByGuard = 1u << 1,    // the guard process was lost
  kStopByConsole = 1u << 2,  // the console's STOP (or the shop's bridge, through the same count)
  kStopByEsc = 1u << 3,      // Esc typed on the panel
};

struct StopState {
  uint32_t by = 0;       // every source that asked since the operation began (StopBy bits)
  uint32_t first = 0;    // the one that asked first; 0 while none
  int64_t since_ns = 0;  // monotonic clock of the first ask; 0 while none
  int64_t last_ns = 0;   // monotonic clock of the last ask, kept after the operation; 0 before any
  bool steps = false;    // the loops that step without yielding end before their next step
  bool ending = false;   // an ending signal was noticed; holds for the rest of the process
};

namespace stop_state_detail {
extern StopState state;
// A stop asked by `by`; `steps`: the loops that step end too (a stop between yields).
void Ask(uint32_t by, bool steps);
// The outermost operation begins or ends: what was asked of it is forgotten (not the ending, not
// the time of the last ask).
void ForgetOperationStop();
void NoteEnding();
}  // namespace stop_state_detail

inline const StopState& CurrentStop() {
  return stop_state_detail::state;
}

// "Esc", "console STOP", "signal", "guard lost" for one source; empty for none.
std::string StopByName(uint32_t by);
// Everything cleared (tests).
void ResetStopState();

}  // namespace gm
