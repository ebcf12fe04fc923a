// The half-step tables, the latch protocol and the single half-step of an axis.
#pragma once

#include "core/loose.h"

namespace gm {

// Fills the four half-step tables (PhaseLoA/B, PhaseHiA/B) with the coil patterns 0011, 0010,
// 0110, 0100, 1100, 1000, 1001, 0001, in the low nibble and in the high nibble.
void FillPhaseTables();
// Pushes the motor byte (height pattern low nibble, focus pattern high nibble) and the output
// byte (rotation pattern, OutputBits) through the two driver latches; two passes of 23 writes.
void LatchPhases();
// The motor byte LatchPhases sends: the height pattern in the low nibble, the focus pattern in
// the high nibble (set A).
Loose MotorLatchByte();
// The output byte: the rotation pattern in the low nibble, `outputs` (OutputBits unless given)
// in the high nibble.
Loose OutputLatchByte(const Loose& outputs);
Loose OutputLatchByte();
// The panel's variant, used by the window's load handler (control codes 2, 6, 2, 0).
void PanelLatchPhases();
// One half-step of `axis` (1 rotation, 2 height, 3 focus) in `direction` (0 counts the axis's
// step counter up, 1 down; an inversion flag of 1 swaps them), then two LatchPhases.
void StepAxis(int axis, int direction);

}  // namespace gm
