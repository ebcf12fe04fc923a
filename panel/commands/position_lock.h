// The panel's gate of the home-first rule (marking/home_first.h): until a homing finds both
// switches the marking runs, rotate-and-mark, Frame and Resume are refused; park, home, jogs and
// the toggles still work.
#pragma once

#include "marking/home_first.h"

namespace gm {

// The refusal's words as the position stands now: kPositionUnknownStatus while the position was
// unknown at start, else kHomeFirstStatus.
const char* PositionLockStatus();

// While the position is uncertain: the refusal's words (PositionLockStatus's), after saying them
// on the status line; null when the position is trusted. The trust is read once.
const char* RefusedUntilHomed();

}  // namespace gm
