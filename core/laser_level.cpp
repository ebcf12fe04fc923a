// The laser bit's two levels.
#include "core/laser_level.h"

#include "core/machine_state.h"
#include "station/output_byte.h"

namespace gm {

bool LaserOnLevelIsBitSet() {
  return Machine().LaserInverted == 0;
}

bool LaserBitSet(const Loose& output_bits) {
  return (output_bits.ToInt32() & kLaserBit) != 0;
}

Loose WithLaserLevel(const Loose& output_bits, bool laser_on) {
  // Two equal flags set the bit: with LaserInverted 1 the on level is a clear bit, so on gives
  // true == false, bit 0, and off gives 1.
  bool bit_set = laser_on == LaserOnLevelIsBitSet();
  Loose cleared = BitAnd(output_bits, 255 - kLaserBit);
  return bit_set ? BitOr(cleared, kLaserBit) : cleared;
}

}  // namespace gm
