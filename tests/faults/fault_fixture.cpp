// The fault tests' fixture.
#include "fault_fixture.h"

#include "core/machine_state.h"
#include "motion/stepper.h"
#include "support/para_file.h"

namespace gm::test {

void FaultTest::SetUp() {
  StationTest::SetUp();
  FillTables();
  UseRegisterBlock(888);
  // The shipped tuning with no waits; homing reads it again at its start.
  WriteFile("para.txt", ParaText());
  MachineState& s = m();
  s.StepsPerDegree = Loose(1600) / Loose(360);
  s.HeightStepsPerMicron = 1;
  s.FocusStepsPerMicron = Loose(1);
  s.MaxPointGap = 100;
  s.HomedHeight = -10000;
  s.CurDegree = 0;
  s.CurHeight = 0;
  s.CurFocus = 0;
  s.OutputBits = 0;
  LatchPhases();  // the motors take their first patterns and start where they stand
  station->SetChangeObserver([this] { laser_ever_fired_ |= station->laser_firing(); });
}

void FaultTest::TearDown() {
  station->SetChangeObserver(nullptr);
  StationTest::TearDown();
}

RuntimeError RaisedBy(const std::function<void()>& body) {
  try {
    body();
  } catch (const RuntimeError& e) {
    return e;
  }
  ADD_FAILURE() << "no RuntimeError was raised";
  return RuntimeError(ErrorCode::Overflow, "(nothing raised)");
}

}  // namespace gm::test
