// Park turns the spindle back to 0 degrees; Home drives height and focus onto their home switches.
#pragma once

#include <cstdint>
#include <string>

namespace gm {

void ParkMotors();
// One homing: back-off, seek with a yield per pass until both switches are found or Esc, or
// until the focus step counter could count no further (its switch never closed).
void HomeAxes();
// Why the last homing could not find a switch, in the words its status line showed; empty when
// it found both or was stopped.
const std::string& HomingFailure();
// The switch word: bit 0 height, bit 4 focus, 0 = switch point reached.
int32_t ReadHomeSwitches();

}  // namespace gm
