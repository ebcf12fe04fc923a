// The six jog keys: which axis each moves, which way, and how its position is kept.
#pragma once

#include <array>
#include <cstdint>

#include "core/loose.h"
#include "core/machine_state.h"

namespace gm {

struct JogKey {
  int16_t code;                         // character code of the key
  int axis;                             // 1 rotation, 2 height, 3 focus
  int direction;                        // StepAxis direction
  int sign;                             // +1 adds n / scale to the position, -1 subtracts it
  Loose MachineState::*position;        // CurDegree, CurHeight or CurFocus
  Loose (*scale)(const MachineState&);  // steps per unit of the position
};

// In the dispatcher's order of tests: "9", "7", "1", "3", "6", "4".
const std::array<JogKey, 6>& JogKeys();

// One jog: 8 x JogSteps steps with no wait, yield or stop poll between them, one latch, the
// position moved by n / scale with the key's fixed sign, the positions shown. Error-ignoring: a
// failing statement is skipped (a scale of 0 leaves the position while the axis has moved).
void Jog(const JogKey& key);

}  // namespace gm
