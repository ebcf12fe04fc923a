// The refusal of marking while the position is uncertain.
#include "panel/commands/position_lock.h"

#include "platform/position_marker.h"
#include "platform/status_line.h"

namespace gm {

const char* const kHomeFirstStatus =
    "Position uncertain after an abnormal end: Home the machine first";
const char* const kPositionUnknownStatus =
    "Position unknown (last.txt gave none): Home the machine first";

const char* PositionLockStatus() {
  return PositionUnknown() ? kPositionUnknownStatus : kHomeFirstStatus;
}

bool RefusedUntilHomed() {
  if (!PositionUncertain()) return false;
  ShowErrorStatus(PositionLockStatus());
  return true;
}

}  // namespace gm
