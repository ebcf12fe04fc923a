// The fixture of the console's tests, with and without its window: a station whose motors
// start at 10 degrees, height 0 and focus 0 with the laser off, no run in progress, and a point
// file written on request.
#pragma once

#include <array>
#include <vector>

#include "support/station_fixture.h"

namespace gm::test {

class WatchedStationTest : public StationTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes "c:\tesk3d\abc.txt": one record of (radius, height, angle) each.
  void WritePlan(const std::vector<std::array<double, 3>>& records);
};

}  // namespace gm::test
