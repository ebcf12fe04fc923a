// The lock on marking after an abnormal end: while the saved position may be off (a position
// marker found at start, no homing since that found both switches), the marking run and
// rotate-and-mark are refused; park, home, jogs and the toggles still work.
#pragma once

namespace gm {

extern const char* const kHomeFirstStatus;

// True while the position is uncertain, after saying so on the status line as a refusal.
bool RefusedUntilHomed();

}  // namespace gm
