// LatchCycles pushes a changed OutputBits out: k times Delay(RotDelay) followed by LatchPhases.
#pragma once

namespace gm {

void LatchCycles(int k);

}  // namespace gm
