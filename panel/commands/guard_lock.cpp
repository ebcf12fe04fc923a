// The refusals of the laser without its guard, and the panel's words about the guard.
#include "panel/commands/guard_lock.h"

#include <cstdint>
#include <string>

#include "core/machine_state.h"
#include "files/runtime_error.h"
#include "motion/console_stop.h"
#include "panel/commands/command_keys.h"
#include "ports/guard_link.h"
#include "toolkit/status_line.h"

namespace gm {

bool RefusedWithoutGuard() {
  if (LaserAllowedByGuard()) return false;
  ShowErrorStatus(kNoGuardCaption);
  return true;
}

void ShowGuardLinkNews() {
  if (StoppableOperationRunning()) return;
  static uint32_t losses_seen = 0;
  if (GuardLosses() != losses_seen) {
    losses_seen = GuardLosses();
    // Held off at the port since; the toggle says so too, so that a new guard does not find it
    // asking for the laser.
    bool laser_on = false;
    ResumeNext([&] { laser_on = Machine().LaserState == 0; });
    if (laser_on) ToggleLaser();
  }
  TakeGuardBack();
  const std::string caption = TakeGuardLinkCaption();
  if (!caption.empty()) ShowErrorStatus(caption);
}

}  // namespace gm
