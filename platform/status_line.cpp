// The status line.
#include "platform/status_line.h"

#include "platform/controls.h"
#include "platform/toolkit.h"

namespace gm {

void ShowStatus(const std::string& caption) {
  SetVisible(ControlId::Label7, true);
  SetCaption(ControlId::Label7, caption);
  // Repainting comes last, so that what is drawn already has the new caption.
  RepaintNow();
}

}  // namespace gm
