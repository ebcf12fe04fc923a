// The latch passes and StepAxis: the sequences of station/latch_protocol.h written from the
// machine's fields.
#include "motion/stepper.h"

#include "core/machine_state.h"
#include "files/runtime_error.h"
#include "motion/delay.h"
#include "motion/output_port.h"
#include "ports/ports.h"
#include "ports/position_marker.h"
#include "station/latch_protocol.h"
#include "station/output_byte.h"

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
    Port& port = offset == kDataRegister ? data_ : control_;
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

// The writes of one pass, each byte formed afresh at its step. The routines' pass sends the output
// byte by the port mode's route; the panel's variant straight to the data register.
struct PassWrites {
  LatchRegisters& registers;
  const PhaseTable& lo;
  const PhaseTable& hi;
  bool output_by_route;

  void Control(int code, int times) {
    registers.Out(kControlRegister, static_cast<int16_t>(code), times);
  }
  void Motor(int times) { registers.Out(kDataRegister, MotorByte(lo, hi), times); }
  void Output(int times) {
    if (output_by_route)
      WriteOutputPortTimes(OutputLatchByte(), times);
    else
      registers.Out(kDataRegister, OutputLatchByte(), times);
  }
  void ReadStatus(int) {}  // no latch pass reads
};

}  // namespace

Loose MotorLatchByte() {
  const MachineState& m = Machine();
  return MotorByte(m.PhaseLoA, m.PhaseHiA);
}

Loose OutputLatchByte(const Loose& outputs) {
  return BitOr(Entry(Machine().PhaseLoA, Machine().RotPhase), outputs);
}

Loose OutputLatchByte() {
  return OutputLatchByte(Machine().OutputBits);
}

void LatchPhases() {
  LatchRegisters registers;
  for (int pass = 0; pass < 2; ++pass) {
    const MachineState& m = Machine();
    {
      LatchSequence sequence;
      PassWrites writes{registers, m.PhaseLoA, m.PhaseHiA, true};
      WriteLatchSteps(kLatchPass, kRoutinesHeldBits, true, writes);
    }
    Delay(m.RotDelay);
  }
}

void PanelLatchPhases() {
  LatchRegisters registers;
  for (int pass = 0; pass < 2; ++pass) {
    const MachineState& m = Machine();
    {
      // Without a register block this pass writes nothing at all.
      LatchSequence sequence;
      PassWrites writes{registers, m.PhaseLoB, m.PhaseHiB, false};
      WriteLatchSteps(kPanelLatchPass, kPanelHeldBits, true, writes);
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
