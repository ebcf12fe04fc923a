// ShowPosition: the rotation brought into one turn, the three positions on the panel at once.
#include "motion/show_position.h"

#include "core/machine_state.h"
#include "toolkit/toolkit.h"

namespace gm {

namespace {
// Adding or taking off a turn cancels the leading digits of a value near 360 and would bring the
// binary residue of its fraction into the label (360.1 - 360 showing as 0.100000000000023). The
// corrected value keeps ten decimals, far finer than one half-step of the spindle (0.225 degrees).
Loose AddTurn(const Loose& degree, int turn) {
  Loose corrected = degree + turn;
  return corrected.IsWhole() ? corrected : Round(corrected, 10);
}
}  // namespace

void ShowPosition() {
  MachineState& m = Machine();
  // One correction each way, no more: 359.5 ends as -0.5, 720 as 360.
  if (m.CurDegree < 0) m.CurDegree = AddTurn(m.CurDegree, 360);
  if (m.CurDegree > 359) m.CurDegree = AddTurn(m.CurDegree, -360);
  SetCaption(ControlId::Label1, m.CurDegree.LabelText());
  SetCaption(ControlId::Label2, m.CurHeight.LabelText());
  SetCaption(ControlId::Label3, m.CurFocus.LabelText());
  // Long operations block the event loop, so the labels are drawn here and now.
  RepaintNow();
}

}  // namespace gm
