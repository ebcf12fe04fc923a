// ParkMotors, HomeAxes and the home-switch reader.
#include "motion/park_home.h"

#include <cmath>

#include "core/machine_state.h"
#include "core/parameters.h"
#include "files/runtime_error.h"
#include "motion/console_stop.h"
#include "motion/delay.h"
#include "motion/latch_cycles.h"
#include "motion/output_port.h"
#include "motion/rotation_move.h"
#include "motion/show_position.h"
#include "motion/stepper.h"
#include "ports/ports.h"
#include "ports/position_marker.h"
#include "station/latch_protocol.h"
#include "toolkit/status_line.h"
#include "toolkit/toolkit.h"

namespace gm {

namespace {

constexpr int kBackOffPasses = 51;
// Switch word bits; a bit that reads 0 means the switch point is reached.
constexpr int32_t kHeightSwitch = 1;
constexpr int32_t kFocusSwitch = 16;

std::string g_homing_failure;

// The focus step counter is 16 bits: a step that would take it past its end is not made.
bool FocusCounterFullFor(int direction) {
  const MachineState& m = Machine();
  const bool counts_up = (m.FocusInvert == 1) == (direction == 1);
  return counts_up ? m.FocusSteps >= 32767 : m.FocusSteps <= -32768;
}

// Decodes a status byte as the switch reader sees it; only b And 240 is looked at. The status
// lines as they arrive: bit 6 (64) -> 8, bit 7 (128, inverted by the port) -> 4 when clear,
// bit 5 (32) -> 2, bit 4 (16) -> 1.
int32_t StatusNibble(int32_t b) {
  b &= 240;
  int32_t nibble = 0;
  if (b & 64) nibble += 8;
  if (!(b & 128)) nibble += 4;
  if (b & 32) nibble += 2;
  if (b & 16) nibble += 1;
  return nibble;
}

// The writes and reads of the switch reading, every port converted at its write. Of each run of
// status reads only the last is decoded: the first run the low nibble, the second the high.
struct SwitchReading {
  int32_t nibbles[2] = {0, 0};
  int runs = 0;

  void Control(int code, int times) {
    for (int i = 0; i < times; ++i)
      out((Machine().PortBase + kControlRegister).ToInt16(), static_cast<int16_t>(code));
  }
  void Motor(int times) {
    for (int i = 0; i < times; ++i) {
      Loose motor = MotorLatchByte();
      out(Machine().PortBase.ToInt16(), motor.ToInt16());
    }
  }
  void Output(int times) {
    for (int i = 0; i < times; ++i) WriteOutputPort(OutputLatchByte());
  }
  void ReadStatus(int times) {
    int32_t b = 0;
    for (int i = 0; i < times; ++i) b = inpb((Machine().PortBase + kStatusRegister).ToInt32());
    nibbles[runs++ & 1] = StatusNibble(b);
  }
};

// Delay(factor x RotDelay), the product converted to 32 bits (ties to even) at the call.
void WaitRotDelayTimes(const Loose& factor) {
  Delay(factor * Machine().RotDelay);
}

// Where a homed axis stands, counted from its step counter: from a known point (the position it
// had, or its switch point once the switch is found) and the half-steps made since.
struct CountedAxis {
  Loose from;     // microns at the known point
  Loose counter;  // the axis's step counter there

  // An inverted axis counts down as its coordinate grows. Three decimals keep every half-step
  // of the scale and drop the binary residue of the division.
  Loose Now(const Loose& counter_now, const Loose& invert, const Loose& per_micron) const {
    Loose steps = counter_now - counter;
    if (invert == 1) steps = -steps;
    if (steps == 0 || per_micron == 0) return from.IsEmpty() ? Loose(0) : from;
    return Round(from + steps / per_micron, 3);
  }
};

}  // namespace

void ParkMotors() {
  MachineState& m = Machine();
  AxisMove move = RotationMove(m.CurDegree, 0);
  int32_t steps = move.n.ToInt32();
  // The whole way in one go: no yield, no stop poll.
  for (int32_t i = 0; i < steps; ++i) StepAxis(1, move.direction);
  RepaintNow();
  Loose degree = Round(m.CurDegree + move.s / m.StepsPerDegree, 1);
  // What is left below 0.2 degrees is rounding of the step grid, not a position.
  if (degree < 0.2) degree = 0;
  m.CurDegree = degree;
  ShowPosition();
  ShowStatus("Motor Parked");
}

int32_t ReadHomeSwitches() {
  const MachineState& m = Machine();
  // Without the register block (port mode 0) the switch card of the second library answers;
  // no register of the unset base is touched.
  if (m.PortMode != 1 || !RegisterBlockPresent()) return input_byte(1);

  // The strobes select which switch the status register shows: nothing may come in between.
  // Control 2 -> 6 strobes the unchanged motor byte back in and selects the height switch on
  // status bit 4; control 2 -> 0 re-latches the output byte and selects the focus switch.
  LatchSequence sequence;
  SwitchReading reading;
  WriteLatchSteps(kSwitchReading, kPanelHeldBits, true, reading);
  return reading.nibbles[1] * 16 + reading.nibbles[0];
}

const std::string& HomingFailure() {
  return g_homing_failure;
}

void HomeAxes() {
  MachineState& m = Machine();
  g_homing_failure.clear();
  ShowStatus("");
  // Edits to the parameter file take effect at every homing.
  LoadParameters();
  int height_found = 0;
  int focus_found = 0;
  m.StopRequested = 0;
  if (StepStopAsked()) m.StopRequested = -1;  // a STOP of the console holds for the operation
  // A homing cut short leaves the axes anywhere between where they were and their switches: the
  // position it gives is counted, never the switch point of an axis that is not on it.
  CountedAxis height{m.CurHeight, m.HeightSteps};
  CountedAxis focus{m.CurFocus, m.FocusSteps};

  // Back-off: height towards larger height, focus towards smaller focus, away from the switch
  // points the seek then approaches from the other side. Not interruptible.
  // Not interruptible by Esc; a STOP from the console ends it at the next step, and the seek
  // with it.
  for (int i = 0; i < kBackOffPasses && !StepStopAsked(); ++i) {
    StepAxis(2, 0);
    WaitRotDelayTimes(2);
    if (StepStopAsked()) break;
    StepAxis(3, 1);
    WaitRotDelayTimes(2);
  }

  // Seek: no step limit; a switch that never closes keeps its axis stepping until Esc. An axis
  // steps whenever its switch reads open, even after it was found once. The focus ends where its
  // step counter ends: a switch not closed by then is not working.
  const Loose focus_seek_from = m.FocusSteps;
  while (height_found + focus_found < 2 && !StepStopAsked()) {
    int32_t word = 0;
    for (int i = 0; i < 3; ++i) word = ReadHomeSwitches();  // only the third reading counts
    if ((word & kHeightSwitch) == 0) {
      if (height_found == 0) height = {Loose::Int32(m.HeightHomeValue.ToInt32()), m.HeightSteps};
      height_found = 1;
    } else {
      StepAxis(2, 1);
      // Once one axis is found, each step of the other waits twice as long.
      WaitRotDelayTimes(1 + height_found + focus_found);
    }
    if ((word & kFocusSwitch) == 0) {
      if (focus_found == 0) focus = {m.FocusHomeValue, m.FocusSteps};
      focus_found = 1;
    } else {
      if (StepStopAsked()) break;
      if (FocusCounterFullFor(0)) {
        g_homing_failure =
            "Homing Failed - the focus home switch (axis 3) did not close in " +
            std::to_string(std::lround(Abs(m.FocusSteps - focus_seek_from).ToDouble())) +
            " half-steps of the focus axis: check the focus home switch, its cable and the "
            "focus motor, then home again";
        break;
      }
      StepAxis(3, 0);
      WaitRotDelayTimes(1 + height_found + focus_found);
    }
    YieldToEvents();
    if (m.StopRequested == -1) break;
  }

  if (height_found + focus_found == 2) NotePositionHomed();
  if (!g_homing_failure.empty()) NotePositionLost();
  if (height_found == 1) m.HomedHeight = m.HeightHomeValue;
  m.CurHeight = height.Now(m.HeightSteps, m.HeightInvert, m.HeightStepsPerMicron);
  SetCaption(ControlId::Label2, m.CurHeight.LabelText());
  SetCaption(ControlId::Text2, m.CurHeight.LabelText());
  m.CurFocus = focus.Now(m.FocusSteps, m.FocusInvert, m.FocusStepsPerMicron);
  SetCaption(ControlId::Label3, m.CurFocus.LabelText());
  SetCaption(ControlId::Text3, m.CurFocus.LabelText());

  LatchCycles(2);
  ShowPosition();
  if (!g_homing_failure.empty()) {
    ShowErrorStatus(g_homing_failure);
  } else {
    ShowStatus(m.StopRequested == 0 ? "Homing Done" : "Homing Interrupted - Stopped");
  }
}

}  // namespace gm
