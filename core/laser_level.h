// The laser bit (6, value 64) of an output byte at the laser's on or off level. Its polarity is
// set by LaserInverted: 0 means the laser fires while the bit is 1, anything else while it is 0.
#pragma once

#include "core/loose.h"

namespace gm {

// Whether the laser's on level is bit 6 set (LaserInverted 0). Type mismatch when LaserInverted
// holds a text that reads as no number.
bool LaserOnLevelIsBitSet();
// Whether bit 6 of `output_bits` is set; overflow or type mismatch when it is no 32-bit number.
bool LaserBitSet(const Loose& output_bits);
// `output_bits` with only bit 6 changed: masked with 191, then OR 64 where the bit is to be 1.
Loose WithLaserLevel(const Loose& output_bits, bool laser_on);

}  // namespace gm
