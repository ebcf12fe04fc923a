// The refusal of marking while the position is uncertain.
#include "panel/commands/position_lock.h"

#include "toolkit/status_line.h"

namespace gm {

const char* PositionLockStatus() {
  return HomeFirstStatus(PositionTrustNow());
}

bool RefusedUntilHomed() {
  const PositionTrust trust = PositionTrustNow();
  if (!HomeFirst(trust)) return false;
  ShowErrorStatus(HomeFirstStatus(trust));
  return true;
}

}  // namespace gm
