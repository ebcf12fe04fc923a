// The position file "last.txt" and the port file "c:\windows\pci.dll".
#include "core/settings_files.h"

#include <cerrno>
#include <cstdio>

#include "core/file_errors.h"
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
  std::string path = ProgramFile(kPositionFileName);
  std::string beside = path + ".new";
  try {
    RecordWriter file(beside);
    file.WriteRecord({m.CurDegree, m.CurHeight, m.CurFocus, m.FocusAdjust});
    file.Close();
  } catch (const RuntimeError& e) {
    std::remove(beside.c_str());
    // Name the file the operator knows, not the one beside it.
    throw RuntimeError(e.code(), path, e.detail());
  }
  if (std::rename(beside.c_str(), path.c_str()) != 0) {
    int error = errno;
    std::remove(beside.c_str());
    throw WriteError(path, error);
  }
}

}  // namespace gm
