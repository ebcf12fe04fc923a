// The simulated station's motor positions (half-steps, counted the way an axis that is not
// inverted grows) put into the machine's coordinates: degrees and microns, paired with the
// machine at one calibration point.
#pragma once

#include <array>

#include "pathdata/girdle_geometry.h"
#include "station/output_byte.h"

namespace gm {

// Half-steps of the spindle motor per degree: 1600 to the turn.
constexpr double kHalfStepsPerDegree = kHalfStepsPerTurn / 360.0;

// Per axis (rotation, height, focus): half-steps per degree or micron, and -1 where the axis's
// invert flag turns its motor the other way for the same change of the coordinate.
struct StationScale {
  std::array<double, 3> steps_per_unit{};
  std::array<int, 3> sign{1, 1, 1};
};

// Where the motors stood (half-steps) while the machine stood at `at`.
struct StationCalibration {
  GirdlePoint at;
  std::array<double, 3> steps{};
};

// The machine's coordinates of the motor positions `steps`: each axis's half-steps over its scale,
// shifted so that the calibration's steps fall on the calibration point. `unshown_rotation` is
// turning of the spindle that the degree does not count (the rotation offset during a marking
// run). An axis of scale 0 stays at the calibration point. The degree is not normalised.
GirdlePoint StationToMachine(const StationScale& scale, const StationCalibration& calibration,
                             const std::array<double, 3>& steps, double unshown_rotation = 0);

}  // namespace gm
