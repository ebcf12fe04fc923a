// LoadParameters: the values of "para.txt" into their fields of the machine state.
#include "core/parameters.h"

#include "core/machine_state.h"
#include "core/parameter_file.h"
#include "files/paths.h"
#include "station/output_byte.h"
#include "toolkit/toolkit.h"

namespace gm {

namespace {

// The value of item `number` into its field; the reader has made sure that the fixed-width fields
// take their values (item 9 fits single precision, item 12 is 16-bit already).
void Assign(MachineState& m, int number, const Loose& value) {
  switch (number) {
    case kItemLaserDwell:
      m.LaserDwell = value;
      break;
    case kItemMarkDelay:
      m.MarkDelay = value;
      break;
    case kItemRotDelaySetting:
      m.RotDelaySetting = value;
      m.RotDelay = m.RotDelaySetting;
      break;
    case kItemHeightDelay:
      m.HeightDelay = value;
      break;
    case kItemFocusDelay:
      m.FocusDelay = value;
      break;
    case kItemHeightHomeValue:
      m.HeightHomeValue = value;
      break;
    case kItemFocusHomeValue:
      m.FocusHomeValue = value;
      break;
    case kItemHeightStepsPerMicron:
      m.HeightStepsPerMicron = value;
      break;
    case kItemFocusStepsPerMicron:
      m.FocusStepsPerMicron = value;
      break;
    case kItemRotInvert:
      m.RotInvert = value;
      break;
    case kItemHeightInvert:
      m.HeightInvert = value;
      break;
    case kItemFocusInvert:
      m.FocusInvert = value;
      break;
    case kItemRotOffsetSteps:
      m.RotOffsetSteps = value;
      break;
    case kItemMaxPointGap:
      m.MaxPointGap = value;
      break;
    case kItemLaserInverted:
      m.LaserInverted = value;
      break;
    case kItemManualControlEnabled:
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

  // The spindle's half-steps per turn, whatever the file holds.
  m.StepsPerDegree = Loose(kHalfStepsPerTurn) / Loose(360);
  RepaintNow();
}

}  // namespace gm
