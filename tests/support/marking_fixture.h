// The marking tests' fixture: a station with no delays and one half-step per micron, its register
// block primed, and a log of what the station did: a half-step of a motor as "R+", "H-", "F+"
// (rotation, height, focus, the way the coordinate grows), the laser starting and stopping to fire
// as "L1" and "L0", and, when asked for, every yield as "|".
#pragma once

#include <array>
#include <string>
#include <vector>

#include "marking/segment_motion.h"
#include "support/station_fixture.h"

namespace gm::test {

class MarkingTest : public StationTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  void LogYields();
  // At the `n`-th yield from now on, Esc: StopRequested := -1.
  void PressEscAtYield(int n);
  // Calls `observer` at every repaint made by ShowPosition (the position labels changed).
  void OnShowPosition(std::function<void()> observer);
  int AddObserverHandle(int handle);

  // Writes "c:\tesk3d\abc.txt": one record (radius, height, angle) per entry.
  std::string WritePointFile(const std::vector<std::array<double, 3>>& records);
  std::string PointFilePath();

  std::string Log() const;
  int32_t Pos(SimAxis axis) const { return station->position(axis); }
  const std::vector<std::string>& Captions() const {
    return toolkit->CaptionHistory(ControlId::Label7);
  }

  std::vector<std::string> log;

 private:
  std::array<int32_t, 3> last_{};
  bool firing_ = false;
  std::vector<int> handles_;
};

PathPoint Point(double focus, double height, double degree);

}  // namespace gm::test
