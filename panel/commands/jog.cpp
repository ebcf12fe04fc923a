// The jog of one axis by the chosen jog amount.
#include "panel/commands/jog.h"

#include "files/runtime_error.h"
#include "motion/console_stop.h"
#include "motion/show_position.h"
#include "motion/stepper.h"

namespace gm {

namespace {

Loose DegreeScale(const MachineState& m) {
  return m.StepsPerDegree;
}
Loose HeightScale(const MachineState& m) {
  return m.HeightStepsPerMicron;
}
Loose FocusScale(const MachineState& m) {
  return m.FocusStepsPerMicron;
}

}  // namespace

const std::array<JogKey, 6>& JogKeys() {
  // The numeric keypad's layout: 7/9 height, 1/3 focus, 4/6 rotation. The sign of the position
  // update belongs to the key; the inversion flags only change what StepAxis drives.
  static const std::array<JogKey, 6> keys{{
      {'9', 2, 0, +1, &MachineState::CurHeight, HeightScale},
      {'7', 2, 1, -1, &MachineState::CurHeight, HeightScale},
      {'1', 3, 1, -1, &MachineState::CurFocus, FocusScale},
      {'3', 3, 0, +1, &MachineState::CurFocus, FocusScale},
      {'6', 1, 0, +1, &MachineState::CurDegree, DegreeScale},
      {'4', 1, 1, -1, &MachineState::CurDegree, DegreeScale},
  }};
  return keys;
}

void Jog(const JogKey& key) {
  MachineState& m = Machine();
  Loose n;
  ResumeNext([&] { n = Loose(8) * m.JogSteps; });
  Loose last = -1;  // the loop's bound, taken once; when it cannot be formed no step is made
  ResumeNext([&] { last = n - 1; });
  // The whole jog in one go: the event queue waits until it is over. A STOP from the console
  // ends it at the next step; the position then counts the steps made.
  Loose made = 0;
  for (Loose i = 0; i <= last && !StepStopAsked(); i = i + 1) {
    ResumeNext([&] { StepAxis(key.axis, key.direction); });
    made = i + 1;
  }
  if (StepStopAsked()) n = made;
  ResumeNext([] { LatchPhases(); });
  ResumeNext([&] {
    Loose change = n / key.scale(m);
    m.*key.position = key.sign > 0 ? m.*key.position + change : m.*key.position - change;
  });
  ResumeNext([] { ShowPosition(); });
}

}  // namespace gm
