// The laser bit (6, value 64) of an output byte at the laser's on or off level. Its polarity is
// set by LaserInverted: 0 means the laser fires while the bit is 1, anything else while it is 0.
#pragma once

#include "core/loose.h"

namespace gm {

// `output_bits` with only bit 6 changed: masked with 191, then OR 64 where the bit is to be 1.
Loose WithLaserLevel(const Loose& output_bits, bool laser_on);

}  // namespace gm
