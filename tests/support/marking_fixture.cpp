// The marking tests' fixture.
#include "support/marking_fixture.h"

#include <memory>

#include "core/record_writer.h"
#include "files/paths.h"
#include "motion/stepper.h"

namespace gm::test {

// Puts the simulated station in a known state and turns its changes into short log entries that a
// test can compare as one string. SetUp builds on StationTest, sets a simple scale with zeroed
// delays, latches the coils, and only then installs the change observer, so the first latching is
// not logged. The helpers add yield and repaint observers whose handles are collected, and
// TearDown removes them before the base fixture resets the process.
void MarkingTest::SetUp() {
  StationTest::SetUp();
  FillTables();
  UseRegisterBlock(888);
  MachineState& s = m();
  s.StepsPerDegree = Loose(1600) / Loose(360);
  s.HeightStepsPerMicron = 1;
  s.FocusStepsPerMicron = Loose(1);
  s.MarkDelay = 0;
  s.RotDelay = 0;
  s.LaserDwell = 0;
  s.LaserInverted = 0;
  s.RotOffsetSteps = 0;
  s.CurDegree = 0;
  s.CurHeight = 0;
  s.CurFocus = 0;
  s.OutputBits = 0;
  LatchPhases();  // the coils take their first patterns: the motors start here
  station->SetChangeObserver([this] {
    static const char* names[3] = {"R", "H", "F"};
    for (int a = 0; a < 3; ++a) {
      int32_t now = station->position(static_cast<SimAxis>(a));
      // One entry is logged per half-step, even when a single change moves further: from 0 to 3
      // gives "R+R+R+".
      for (; last_[a] < now; ++last_[a]) log.push_back(std::string(names[a]) + "+");
      for (; last_[a] > now; --last_[a]) log.push_back(std::string(names[a]) + "-");
    }
    if (station->laser_firing() != firing_) {
      firing_ = !firing_;
      log.push_back(firing_ ? "L1" : "L0");
    }
  });
}

void MarkingTest::TearDown() {
  // The observers capture this fixture, so they must be gone before it is destroyed.
  for (int handle : handles_) RemoveObserver(handle);
  station->SetChangeObserver(nullptr);
  StationTest::TearDown();
}

int MarkingTest::AddObserverHandle(int handle) {
  handles_.push_back(handle);
  return handle;
}

void MarkingTest::LogYields() {
  AddObserverHandle(AddYieldObserver([this](uint64_t) { log.push_back("|"); }));
}

void MarkingTest::PressEscAtYield(int n) {
  auto left = std::make_shared<int>(n);
  // The count is shared by every copy of the callback. With n = 2 the first yield leaves 1 and the
  // second reaches 0 and sets the stop; later yields go below 0 and do nothing.
  AddObserverHandle(AddYieldObserver([this, left](uint64_t) {
    if (--*left == 0) m().StopRequested = -1;
  }));
}

void MarkingTest::OnShowPosition(std::function<void()> observer) {
  auto seen = std::make_shared<size_t>(0);
  AddObserverHandle(AddRepaintObserver([this, seen, observer] {
    size_t now = toolkit->CaptionHistory(ControlId::Label1).size();
    // A repaint that added no caption is ignored. The count starts at 0, so captions already in
    // the history make the first repaint call the observer.
    if (now == *seen) return;
    *seen = now;
    observer();
  }));
}

std::string MarkingTest::PointFilePath() {
  return DrivePath(kAbcPath);
}

std::string MarkingTest::WritePointFile(const std::vector<std::array<double, 3>>& records) {
  std::string path = PointFilePath();
  RecordWriter writer(path);
  for (const auto& r : records) writer.WriteRecordOfNumbers(r[0], r[1], r[2]);
  // Closed before the path is returned, so the caller gets a finished file.
  writer.Close();
  return path;
}

std::string MarkingTest::Log() const {
  std::string text;
  for (const std::string& entry : log) text += entry;
  return text;
}

PathPoint Point(double focus, double height, double degree) {
  return {Loose::Real(focus), Loose::Real(height), Loose::Real(degree)};
}

}  // namespace gm::test
