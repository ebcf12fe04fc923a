// The commands' shared statements, each under ResumeNext.
#include "panel/commands/error_ignoring_steps.h"

#include "core/machine_state.h"
#include "files/runtime_error.h"
#include "motion/delay.h"
#include "motion/stepper.h"
#include "toolkit/toolkit.h"

namespace gm {

void LatchCyclesIgnoringErrors(int times) {
  for (int i = 0; i < times; ++i) {
    ResumeNext([] { Delay(Machine().RotDelay); });  // the outputs settle before the latch
    ResumeNext([] { LatchPhases(); });
  }
}

void SetColoursIgnoringErrors(ControlId id, Rgb back, Rgb fore) {
  ResumeNext([&] { SetBackColor(id, back); });
  ResumeNext([&] { SetForeColor(id, fore); });
}

void RepaintIgnoringErrors() {
  ResumeNext([] { RepaintNow(); });
}

}  // namespace gm
