// The panel's gate of the home-first rule (marking/home_first.h): until a homing finds both
// switches the marking runs, rotate-and-mark, Frame and Resume are refused; park, home, jogs and
// the toggles still work.
#pragma once

#include "marking/home_first.h"

namespace gm {

// The refusal's words as the position stands now: kPositionUnknownStatus while the position was
// unknown at start, else kHomeFirstStatus.
const char* PositionLockStatus();

// True while the position is uncertain, after saying so on the status line as a refusal.
bool RefusedUntilHomed();

}  // namespace gm
