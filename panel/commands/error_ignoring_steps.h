// The statements the commands share, in the dispatcher's error-ignoring form: each wait, latch,
// colour change and repaint a statement of its own, so that a failing one is skipped and the
// next still runs.
#pragma once

#include "toolkit/controls.h"

namespace gm {

// The error-ignoring latch cycles that push a changed OutputBits out: `times` x
// (Delay(RotDelay), LatchPhases).
void LatchCyclesIgnoringErrors(int times);
// A label's background, then its text colour.
void SetColoursIgnoringErrors(ControlId id, Rgb back, Rgb fore);
void RepaintIgnoringErrors();

}  // namespace gm
