// The laser bit's two levels.
#include "core/laser_level.h"

#include "core/machine_state.h"

namespace gm {

Loose WithLaserLevel(const Loose& output_bits, bool laser_on) {
  bool bit_set = laser_on ? Machine().LaserInverted == 0 : Machine().LaserInverted != 0;
  Loose cleared = BitAnd(output_bits, 191);
  return bit_set ? BitOr(cleared, 64) : cleared;
}

}  // namespace gm
