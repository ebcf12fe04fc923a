// Park turns the spindle back to 0 degrees; Home drives height and focus onto their home switches.
#pragma once

#include <cstdint>

namespace gm {

void ParkMotors();
// One homing: back-off, seek with a yield per pass until both switches are found or Esc.
void HomeAxes();
// The switch word: bit 0 height, bit 4 focus, 0 = switch point reached.
int32_t ReadHomeSwitches();

}  // namespace gm
