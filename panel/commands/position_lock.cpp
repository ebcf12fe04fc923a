// The refusal of marking while the position is uncertain.
#include "panel/commands/position_lock.h"

#include "toolkit/status_line.h"

namespace gm {

const char* PositionLockStatus() {
  return HomeFirstStatus(PositionTrustNow());
}

const char* RefusedUntilHomed() {
  const PositionTrust trust = PositionTrustNow();
  if (!HomeFirst(trust)) return nullptr;
  const char* reason = HomeFirstStatus(trust);
  ShowErrorStatus(reason);
  return reason;
}

}  // namespace gm
