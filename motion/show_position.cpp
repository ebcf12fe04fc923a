// ShowPosition: the rotation brought into one turn, the three positions on the panel at once.
#include "motion/show_position.h"

#include "core/machine_state.h"
#include "platform/toolkit.h"

namespace gm {

void ShowPosition() {
  MachineState& m = Machine();
  // One correction each way, no more: 359.5 ends as -0.5, 720 as 360.
  if (m.CurDegree < 0) m.CurDegree = m.CurDegree + 360;
  if (m.CurDegree > 359) m.CurDegree = m.CurDegree - 360;
  SetCaption(ControlId::Label1, m.CurDegree.LabelText());
  SetCaption(ControlId::Label2, m.CurHeight.LabelText());
  SetCaption(ControlId::Label3, m.CurFocus.LabelText());
  // Long operations block the event loop, so the labels are drawn here and now.
  RepaintNow();
}

}  // namespace gm
