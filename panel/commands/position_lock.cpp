// The refusal of marking while the position is uncertain.
#include "panel/commands/position_lock.h"

#include "platform/position_marker.h"
#include "platform/status_line.h"

namespace gm {

const char* const kHomeFirstStatus =
    "Position uncertain after an abnormal end: Home the machine first";

bool RefusedUntilHomed() {
  if (!PositionUncertain()) return false;
  ShowErrorStatus(kHomeFirstStatus);
  return true;
}

}  // namespace gm
