// The push-out of a changed OutputBits by the panel's commands: settle wait and latch, repeated,
// each wait and each latch a statement of its own in the commands' error-ignoring mode.
#pragma once

namespace gm {

// `times` x (Delay(RotDelay), LatchPhases); a failing wait or latch is skipped and the next runs.
void PushOut(int times);

}  // namespace gm
