// LoadParameters: the 16 value/label pairs of "para.txt".
#include "core/parameters.h"

#include "core/item_reader.h"
#include "core/machine_state.h"
#include "platform/paths.h"
#include "platform/runtime_error.h"
#include "platform/toolkit.h"

namespace gm {

namespace {

// Item 12 is read into a 16-bit integer: a number rounds half to even, text is a type mismatch.
int16_t Read16BitItem(ItemReader& file) {
  ItemReader::Item item = file.Next();
  if (!item.numeric) {
    if (!item.quoted && item.text.empty()) return 0;
    throw RuntimeError(ErrorCode::TypeMismatch, file.path(), "item 12 is not a number");
  }
  try {
    return ToInt16Checked(item.number);
  } catch (const RuntimeError&) {
    throw RuntimeError(ErrorCode::Overflow, file.path(), "item 12 is outside -32768 to 32767");
  }
}

}  // namespace

void LoadParameters() {
  MachineState& m = Machine();
  ItemReader file(ProgramFile(kParameterFileName));
  auto label = [&file]() { file.Next(); };  // labels carry no meaning

  m.LaserDwell = file.NextValue();
  label();
  m.MarkDelay = file.NextValue();
  label();
  m.RotDelaySetting = file.NextValue();
  m.RotDelay = m.RotDelaySetting;
  label();
  m.HeightDelay = file.NextValue();
  label();
  m.FocusDelay = file.NextValue();
  label();
  m.HeightHomeValue = file.NextValue();
  label();
  m.FocusHomeValue = file.NextValue();
  label();
  m.HeightStepsPerMicron = file.NextValue();
  label();
  m.FocusStepsPerMicron = file.NextValue();
  label();
  m.RotInvert = file.NextValue();
  label();
  m.HeightInvert = file.NextValue();
  label();
  m.FocusInvert = Loose::Int16(Read16BitItem(file));
  label();
  m.RotOffsetSteps = file.NextValue();
  label();
  m.MaxPointGap = file.NextValue();
  label();
  m.LaserInverted = file.NextValue();
  label();
  m.ManualControlEnabled = file.NextValue();
  label();

  // 1600 half-steps per turn of the spindle, whatever the file holds.
  m.StepsPerDegree = Loose(1600) / Loose(360);
  RepaintNow();
}

}  // namespace gm
