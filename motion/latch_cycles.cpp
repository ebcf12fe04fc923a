// LatchCycles: the push-out of a changed OutputBits, each latch after a settle wait.
#include "motion/latch_cycles.h"

#include "core/machine_state.h"
#include "motion/delay.h"
#include "motion/stepper.h"

namespace gm {

void LatchCycles(int k) {
  for (int i = 0; i < k; ++i) {
    Delay(Machine().RotDelay);
    LatchPhases();
  }
}

}  // namespace gm
