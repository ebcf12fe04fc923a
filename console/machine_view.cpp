// Reading the machine state for the console.
#include "console/machine_view.h"

#include "core/laser_level.h"
#include "core/machine_state.h"
#include "files/runtime_error.h"

namespace gm {

namespace {

// A loose number as a double; 0 where it holds no number (a text the operator typed).
double Number(const Loose& v) {
  try {
    return v.ToDouble();
  } catch (const RuntimeError&) {
    return 0;
  }
}

bool LaserOnLevel(const MachineState& m) {
  bool bit6 = false;
  try {
    bit6 = LaserBitSet(m.OutputBits);
  } catch (const RuntimeError&) {
    // Not a byte: the port writes would fail on it too; the bit counts as 0.
  }
  bool on_is_set = true;
  try {
    on_is_set = LaserOnLevelIsBitSet();
  } catch (const RuntimeError&) {
    // A text in LaserInverted counts as 0, as everywhere else in the monitor.
  }
  return bit6 == on_is_set;
}

int InvertSign(const Loose& flag) {
  return Number(flag) == 1 ? -1 : 1;
}

}  // namespace

MachineView ReadMachineView() {
  const MachineState& m = Machine();
  MachineView v;
  v.position = {Number(m.CurDegree), Number(m.CurHeight), Number(m.CurFocus)};
  v.focus_adjust = Number(m.FocusAdjust);
  v.laser_on_level = LaserOnLevel(m);
  v.scale.steps_per_unit = {Number(m.StepsPerDegree), Number(m.HeightStepsPerMicron),
                            Number(m.FocusStepsPerMicron)};
  // An invert flag of 1 turns the motor the other way for the same coordinate change.
  v.scale.sign = {InvertSign(m.RotInvert), InvertSign(m.HeightInvert), InvertSign(m.FocusInvert)};
  v.rot_offset_steps = Number(m.RotOffsetSteps);
  v.jog_speed_index = Number(m.JogSpeedIndex);
  v.jog_steps = Number(m.JogSteps);
  return v;
}

}  // namespace gm
