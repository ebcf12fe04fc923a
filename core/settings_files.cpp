// The position file "last.txt" and the port file "c:\windows\pci.dll".
#include "core/settings_files.h"

#include "core/item_reader.h"
#include "core/machine_state.h"
#include "core/record_writer.h"
#include "platform/paths.h"
#include "platform/ports.h"
#include "platform/runtime_error.h"

namespace gm {

void ReadPortFile() {
  MachineState& m = Machine();
  std::string path = MapWindowsPath(kPortFilePath);
  if (!FileExists(path)) {
    m.PortMode = 0;
    return;
  }
  m.PortMode = 1;
  ItemReader file(path);
  Loose base = file.NextValue();
  // An empty first item would leave the base unset while the mode says a card is there, and the
  // latch writes would have no register: treat it as the file holding no address.
  if (base.IsEmpty()) throw RuntimeError(ErrorCode::InputPastEndOfFile, path);
  m.PortBase = base;
  // Tell the port layer where the card sits; a base that is no port number fails later, at the
  // first register write, with the platform's error.
  ResumeNext([&] { CurrentPortBackend().AttachRegisterBlock(m.PortBase.ToInt32()); });
}

void ReadPositionFile() {
  MachineState& m = Machine();
  std::string path = ProgramFile(kPositionFileName);
  if (!FileExists(path)) return;
  // A value that fails to read leaves its field, and the fields after it, as they were.
  ResumeNext([&] {
    ItemReader file(path);
    m.CurDegree = file.NextValue();
    m.CurHeight = file.NextValue();
    m.CurFocus = file.NextValue();
    m.FocusAdjust = file.NextValue();
  });
}

void WritePositionFile() {
  const MachineState& m = Machine();
  const Loose values[4] = {m.CurDegree, m.CurHeight, m.CurFocus, m.FocusAdjust};
  // An empty value is written as nothing. Before a value that is not empty that would shift the
  // values after it on the next read (an unknown focus after an interrupted homing taking the
  // focus adjustment's place), so such a line separates its values by commas, which every reader
  // of the file takes as item ends: " 0 ,-10000 ,,12.5".
  bool empty_before_value = false;
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 4; ++j)
      if (values[i].IsEmpty() && !values[j].IsEmpty()) empty_before_value = true;
  const Loose comma = Loose::Text(",");

  // Names last.txt in its reports, and keeps the previous file on a failure.
  RecordWriter file(ProgramFile(kPositionFileName));
  if (empty_before_value)
    file.WriteRecord({values[0], comma, values[1], comma, values[2], comma, values[3]});
  else
    file.WriteRecord({values[0], values[1], values[2], values[3]});
  file.Close();
}

}  // namespace gm
