// LoadParameters reads "para.txt" in the program's folder into the parameter fields.
#pragma once

namespace gm {

// 16 value/label pairs; then StepsPerDegree, the scales, and a repaint of the panel (which
// creates it, and runs its load handler, the first time). Failures go to the caller.
void LoadParameters();

}  // namespace gm
