// The latch protocol and StepAxis.
//
// Control register codes: bit 2 (4) strobes the motor latch on its rising edge, bit 1 (2) the
// output latch on its falling edge; bits 0 and 3 (1 + 8) are held set by LatchPhases and clear by
// the panel's variant. So 11 -> 15 takes the motor byte, 11 -> 9 the output byte.
#include "motion/stepper.h"

#include "core/machine_state.h"
#include "motion/delay.h"
#include "motion/output_port.h"
#include "platform/ports.h"
#include "platform/position_marker.h"

namespace gm {

namespace {

// Without a register block (port mode 0) there is no address for data and control: those
// writes are skipped, never sent to ports 0 to 2.
void OutRegister(int offset, const Loose& value, int times) {
  if (!RegisterBlockPresent()) return;
  for (int i = 0; i < times; ++i) {
    int16_t port = (Machine().PortBase + offset).ToInt16();
    int16_t byte = value.ToInt16();
    out(port, byte);
  }
}

// Height pattern in the low nibble, focus pattern in the high nibble.
Loose MotorByte(const PhaseTable& lo, const PhaseTable& hi) {
  const MachineState& m = Machine();
  return BitOr(Entry(lo, m.HeightPhase), Entry(hi, m.FocusPhase));
}

// Rotation pattern in the low nibble, the machine outputs in the high nibble.
Loose OutputByte() {
  const MachineState& m = Machine();
  return BitOr(Entry(m.PhaseLoA, m.RotPhase), m.OutputBits);
}

}  // namespace

void LatchPhases() {
  for (int pass = 0; pass < 2; ++pass) {
    const MachineState& m = Machine();
    {
      LatchSequence sequence;
      OutRegister(2, 11, 4);
      OutRegister(0, MotorByte(m.PhaseLoA, m.PhaseHiA), 4);
      OutRegister(2, 15, 4);  // rising bit 2: the motor latch takes the data byte
      OutRegister(2, 11, 4);
      for (int i = 0; i < 3; ++i) WriteOutputPort(OutputByte());
      OutRegister(2, 9, 4);  // falling bit 1: the output latch takes the data byte
    }
    Delay(m.RotDelay);
  }
}

void PanelLatchPhases() {
  for (int pass = 0; pass < 2; ++pass) {
    const MachineState& m = Machine();
    {
      LatchSequence sequence;
      OutRegister(2, 2, 4);
      OutRegister(0, MotorByte(m.PhaseLoB, m.PhaseHiB), 4);
      OutRegister(2, 6, 4);  // rising bit 2: motor latch
      OutRegister(2, 2, 4);
      // The output byte goes straight to the data register here, in either port mode.
      OutRegister(0, OutputByte(), 4);
      OutRegister(2, 0, 4);  // falling bit 1: output latch
    }
    Delay(m.RotDelay);
  }
}

void StepAxis(int axis, int direction) {
  BeforeAxisStep();  // the marker that the saved position is left goes first
  MachineState& m = Machine();
  auto effective = [direction](const Loose& invert) {
    if (invert == 1) return direction == 0 ? 1 : 0;
    return direction;
  };
  if (axis == 1) {
    if (effective(m.RotInvert) == 0) {
      m.RotPhase = m.RotPhase + 1;
      if (m.RotPhase > 7) m.RotPhase = 0;
      m.RotSteps = m.RotSteps + 1;
    } else {
      m.RotPhase = m.RotPhase - 1;
      if (m.RotPhase < 0) m.RotPhase = 7;
      m.RotSteps = m.RotSteps - 1;
    }
    Delay(m.RotDelay);
  }
  if (axis == 2) {
    // The height motor's phase runs against its counter.
    if (effective(m.HeightInvert) == 1) {
      m.HeightPhase = m.HeightPhase + 1;
      if (m.HeightPhase > 7) m.HeightPhase = 0;
      m.HeightSteps = m.HeightSteps - 1;
    } else {
      m.HeightPhase = m.HeightPhase - 1;
      if (m.HeightPhase < 0) m.HeightPhase = 7;
      m.HeightSteps = m.HeightSteps + 1;
    }
    Delay(m.HeightDelay);
  }
  if (axis == 3) {
    if (effective(m.FocusInvert) == 0) {
      m.FocusPhase = m.FocusPhase + 1;
      if (m.FocusPhase > 7) m.FocusPhase = 0;
      m.FocusSteps = m.FocusSteps + 1;  // 16-bit: overflow here leaves nothing latched
    } else {
      m.FocusPhase = m.FocusPhase - 1;
      if (m.FocusPhase < 0) m.FocusPhase = 7;
      m.FocusSteps = m.FocusSteps - 1;
    }
    Delay(m.FocusDelay);
  }
  LatchPhases();
  LatchPhases();
}

}  // namespace gm
