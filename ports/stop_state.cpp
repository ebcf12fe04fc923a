// The stop state and its names.
#include "ports/stop_state.h"

#include "guard/monotonic_clock.h"

namespace gm {

namespace stop_state_detail {

StopState state;

void Ask(uint32_t by, bool steps) {
  const int64_t now = MonotonicClockNs();
  if (state.first == 0) {
    // Two sources taken at one check point: the one taken first there names it.
    state.first = by & (~by + 1);
    state.since_ns = now;
  }
  state.by |= by;
  state.last_ns = now;
  state.steps = state.steps || steps;
}

void ForgetOperationStop() {
  const bool ending = state.ending;
  const int64_t last = state.last_ns;
  state = {};
  state.ending = ending;
  state.last_ns = last;
}

void NoteEnding() {
  state.ending = true;
}

}  // namespace stop_state_detail

std::string StopByName(uint32_t by) {
  switch (by) {
    case kStopByEsc:
      return "Esc";
    case kStopByConsole:
      return "console STOP";
    case kStopBySignal:
      return "signal";
    case kStopByGuard:
      return "guard lost";
    default:
      return {};
  }
}

void ResetStopState() {
  stop_state_detail::state = {};
}

}  // namespace gm
