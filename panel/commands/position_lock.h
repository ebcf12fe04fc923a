// The lock on marking while the saved position may be off: a position marker found at start (an
// abnormal end), or a position file that gave no position to trust (empty, damaged, not read).
// Until a homing finds both switches the marking runs, rotate-and-mark, Frame and Resume are
// refused; park, home, jogs and the toggles still work.
#pragma once

namespace gm {

extern const char* const kHomeFirstStatus;
extern const char* const kPositionUnknownStatus;

// The refusal's words as the position stands now: kPositionUnknownStatus while the position was
// unknown at start, else kHomeFirstStatus.
const char* PositionLockStatus();

// True while the position is uncertain, after saying so on the status line as a refusal.
bool RefusedUntilHomed();

}  // namespace gm
