// The latch protocol and StepAxis.
//
// Control register codes: bit 2 (4) strobes the motor latch on its rising edge, bit 1 (2) the
// output latch on its falling edge; bits 0 and 3 (1 + 8) are held set by LatchPhases and clear by
// the panel's variant. So 11 -> 15 takes the motor byte, 11 -> 9 the output byte.
#include "motion/stepper.h"

#include "core/machine_state.h"
#include "motion/delay.h"
#include "motion/output_port.h"
#include "platform/counting_run.h"
#include "platform/guard_link.h"
#include "platform/output_byte.h"
#include "platform/ports.h"
#include "platform/position_marker.h"
#include "platform/runtime_error.h"

namespace gm {

void FillPhaseTables() {
  MachineState& m = Machine();
  for (size_t i = 0; i < kHalfStepPatterns.size(); ++i) {
    m.PhaseLoA[i] = m.PhaseLoB[i] = kHalfStepPatterns[i];
    m.PhaseHiA[i] = m.PhaseHiB[i] = kHalfStepPatterns[i] * 16;
  }
}

namespace {

// The data and control registers of one latch call. Each port is converted at the first write to
// it, where a port that does not fit fails as before, and kept for the rest of the call: nothing
// changes PortBase meanwhile, so every later write would convert it the same.
// Without a register block (port mode 0) there is no address for data and control: those writes
// are skipped, never sent to ports 0 to 2.
class LatchRegisters {
 public:
  LatchRegisters() : present_(RegisterBlockPresent()) {}
  bool present() const { return present_; }

  // A byte of the machine's fields: converted after the port, as each write converted them.
  void Out(int offset, const Loose& value, int times) {
    if (!present_) return;
    const int16_t port = Number(offset);
    Repeat(port, value.ToInt16(), times);
  }
  // A control code, which always fits.
  void Out(int offset, int16_t code, int times) {
    if (!present_) return;
    Repeat(Number(offset), code, times);
  }

 private:
  struct Port {
    bool known = false;
    int16_t number = 0;
  };

  int16_t Number(int offset) {
    Port& port = offset == 0 ? data_ : control_;
    if (!port.known) {
      port.number = (Machine().PortBase + offset).ToInt16();
      port.known = true;
    }
    return port.number;
  }
  static void Repeat(int16_t port, int16_t byte, int times) {
    for (int i = 0; i < times; ++i) out(port, byte);
  }

  bool present_;
  Port data_;
  Port control_;
};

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

Loose MotorLatchByte() {
  const MachineState& m = Machine();
  return MotorByte(m.PhaseLoA, m.PhaseHiA);
}

void LatchPhases() {
  LatchRegisters registers;
  for (int pass = 0; pass < 2; ++pass) {
    const MachineState& m = Machine();
    // A byte that cannot be made fails the pass at its own write, as before.
    if (SharedGuardPage() && !ActiveCountingRun()) {
      ResumeNext([&] {
        NoteLatchPass(registers.present() ? MotorByte(m.PhaseLoA, m.PhaseHiA) : Loose(),
                      OutputByte());
      });
    }
    {
      LatchSequence sequence;
      registers.Out(2, 11, 4);
      registers.Out(0, MotorByte(m.PhaseLoA, m.PhaseHiA), 4);
      registers.Out(2, 15, 4);  // rising bit 2: the motor latch takes the data byte
      registers.Out(2, 11, 4);
      WriteOutputPortTimes(OutputByte(), 3);
      registers.Out(2, 9, 4);  // falling bit 1: the output latch takes the data byte
    }
    Delay(m.RotDelay);
  }
}

void PanelLatchPhases() {
  LatchRegisters registers;
  for (int pass = 0; pass < 2; ++pass) {
    const MachineState& m = Machine();
    // Without a register block this pass writes nothing at all.
    if (registers.present() && SharedGuardPage() && !ActiveCountingRun())
      ResumeNext([&] { NoteLatchPass(MotorByte(m.PhaseLoB, m.PhaseHiB), OutputByte()); });
    {
      LatchSequence sequence;
      registers.Out(2, 2, 4);
      registers.Out(0, MotorByte(m.PhaseLoB, m.PhaseHiB), 4);
      registers.Out(2, 6, 4);  // rising bit 2: motor latch
      registers.Out(2, 2, 4);
      // The output byte goes straight to the data register here, in either port mode.
      registers.Out(0, OutputByte(), 4);
      registers.Out(2, 0, 4);  // falling bit 1: output latch
    }
    Delay(m.RotDelay);
  }
}

void StepAxis(int axis, int direction) {
  BeforeAxisStep(axis);  // the marker that the saved position is left goes first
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
