// The console tests' fixture.
#include "support/watch_fixture.h"

#include "core/laser_level.h"
#include "core/record_writer.h"
#include "files/paths.h"
#include "marking/marking_progress.h"
#include "motion/stepper.h"

namespace gm::test {

// Prepares a station at rest for the console tests, on top of StationTest. Marking progress is
// replaced by a fresh value both before and after each test, so no run carries over. The positions
// and output bits are set before LatchPhases, which makes them the motors' starting point.
void WatchedStationTest::SetUp() {
  StationTest::SetUp();
  CurrentMarkingProgress() = MarkingProgress{};
  FillTables();
  UseRegisterBlock(888);
  MachineState& s = m();
  s.StepsPerDegree = Loose(1600) / Loose(360);
  s.HeightStepsPerMicron = 1;
  s.FocusStepsPerMicron = Loose(1);
  s.RotDelay = s.HeightDelay = s.FocusDelay = 0;
  s.LaserInverted = 0;
  s.CurDegree = 10;
  s.CurHeight = 0;
  s.CurFocus = 0;
  s.OutputBits = WithLaserLevel(0, false);
  LatchPhases();  // the motors start here
}

void WatchedStationTest::TearDown() {
  CurrentMarkingProgress() = MarkingProgress{};
  StationTest::TearDown();
}

void WatchedStationTest::WritePlan(const std::vector<std::array<double, 3>>& records) {
  // DrivePath creates the folders above the file, so the writer can open it in a new scratch
  // folder.
  RecordWriter writer(DrivePath(kAbcPath));
  for (const auto& r : records) writer.WriteRecordOfNumbers(r[0], r[1], r[2]);
  writer.Close();
}

}  // namespace gm::test
