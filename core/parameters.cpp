// LoadParameters: the values of "para.txt" into their fields of the machine state.
#include "core/parameters.h"

#include "core/machine_state.h"
#include "core/parameter_file.h"
#include "platform/paths.h"
#include "platform/toolkit.h"

namespace gm {

namespace {

// The value of item `number` into its field; the reader has made sure that the fixed-width fields
// take their values (item 9 fits single precision, item 12 is 16-bit already).
void Assign(MachineState& m, int number, const Loose& value) {
  switch (number) {
    case 1:
      m.LaserDwell = value;
      break;
    case 2:
      m.MarkDelay = value;
      break;
    case 3:
      m.RotDelaySetting = value;
      m.RotDelay = m.RotDelaySetting;
      break;
    case 4:
      m.HeightDelay = value;
      break;
    case 5:
      m.FocusDelay = value;
      break;
    case 6:
      m.HeightHomeValue = value;
      break;
    case 7:
      m.FocusHomeValue = value;
      break;
    case 8:
      m.HeightStepsPerMicron = value;
      break;
    case 9:
      m.FocusStepsPerMicron = value;
      break;
    case 10:
      m.RotInvert = value;
      break;
    case 11:
      m.HeightInvert = value;
      break;
    case 12:
      m.FocusInvert = value;
      break;
    case 13:
      m.RotOffsetSteps = value;
      break;
    case 14:
      m.MaxPointGap = value;
      break;
    case 15:
      m.LaserInverted = value;
      break;
    case 16:
      m.ManualControlEnabled = value;
      break;
  }
}

}  // namespace

void LoadParameters() {
  ParameterValues file = ReadParameterFile(ProgramFile(kParameterFileName));
  MachineState& m = Machine();
  // Item by item in file order, so that a failure leaves the fields before it filled, as when
  // each is read straight into its field.
  for (int number = 1; number <= file.count; ++number) Assign(m, number, file.Item(number));
  if (file.failure) throw file.failure->error;

  // 1600 half-steps per turn of the spindle, whatever the file holds.
  m.StepsPerDegree = Loose(1600) / Loose(360);
  RepaintNow();
}

}  // namespace gm
