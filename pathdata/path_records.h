// The records of the marking path as the point files carry them: a Cartesian point in microns
// (abc1.txt, abc3.txt) and its polar record of radius, height and angle (abc.txt).
#pragma once

namespace gm {

// x and z span the plane of rotation, y is the height along the spindle axis; microns.
struct CartesianPoint {
  double x = 0, y = 0, z = 0;
};

// radius = distance from the spindle axis (the focus position), height = y, angle in degrees
// from +x towards +z; each rounded to 2 decimals.
struct PolarRecord {
  double radius = 0, height = 0, angle = 0;
};

}  // namespace gm
