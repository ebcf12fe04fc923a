// PushOut: the output byte pushed through the latches after a toggle or a laser switch.
#include "panel/commands/push_out.h"

#include "core/machine_state.h"
#include "motion/delay.h"
#include "motion/stepper.h"
#include "platform/runtime_error.h"

namespace gm {

void PushOut(int times) {
  for (int i = 0; i < times; ++i) {
    ResumeNext([] { Delay(Machine().RotDelay); });  // the outputs settle before the latch
    ResumeNext([] { LatchPhases(); });
  }
}

}  // namespace gm
