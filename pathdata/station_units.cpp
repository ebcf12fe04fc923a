// Station half-steps into the machine's coordinates.
#include "pathdata/station_units.h"

namespace gm {

GirdlePoint StationToMachine(const StationScale& scale, const StationCalibration& calibration,
                             const std::array<double, 3>& steps, double unshown_rotation) {
  const GirdlePoint& at = calibration.at;
  const std::array<double, 3> from{at.degree, at.height, at.focus};
  std::array<double, 3> out = from;
  for (int a = 0; a < 3; ++a) {
    const double per_unit = scale.steps_per_unit[a];
    if (per_unit == 0) continue;
    auto units = [&](double half_steps) { return scale.sign[a] * half_steps / per_unit; };
    const double counted = a == 0 ? steps[a] - unshown_rotation : steps[a];
    // Each position in units, shifted by where the calibration's steps fall.
    out[a] = units(counted) + (from[a] - units(calibration.steps[a]));
  }
  return {out[0], out[1], out[2]};
}

}  // namespace gm
