// The position file "last.txt" and the port file "c:\windows\pci.dll".
#include "core/settings_files.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>

#include "core/item_reader.h"
#include "core/machine_state.h"
#include "core/record_writer.h"
#include "core/setting_values.h"
#include "platform/paths.h"
#include "platform/ports.h"
#include "platform/replace_file.h"
#include "platform/runtime_error.h"

namespace gm {

namespace {

constexpr const char* kPortBaseName = "PortBase";

// The fields of the position file in file order, and what a value set aside leaves unknown.
struct PositionField {
  Loose MachineState::*field;
  const char* unknown;
};
constexpr PositionField kPositionFields[] = {
    {&MachineState::CurDegree, "position unknown"},
    {&MachineState::CurHeight, "position unknown"},
    {&MachineState::CurFocus, "position unknown"},
    {&MachineState::FocusAdjust, "focus adjustment unknown"},
};

// Keeps a copy of the damaged position file beside it, for whoever looks into what damaged it;
// the file itself is replaced by the next close. Says in the report's words what became of it.
std::string KeepDamaged(const std::string& path) {
  const std::string kept = path + ".damaged";
  const std::string kept_name = std::string(kPositionFileName) + ".damaged";
  std::ifstream in(path, std::ios::binary);
  if (!in) return " (the file could not be kept as " + kept_name + ")";
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  try {
    ReplaceFileWith(kept, bytes);
  } catch (const RuntimeError&) {
    return " (the file could not be kept as " + kept_name + ")";
  }
  return " (file kept as " + kept_name + ")";
}

}  // namespace

void ReadPortFile() {
  MachineState& m = Machine();
  std::string path = MapWindowsPath(kPortFilePath);
  if (!FileExists(path)) {
    m.PortMode = 0;
    return;
  }
  m.PortMode = 1;
  ItemReader file(path);
  auto fail = [&](ErrorCode code, const std::string& value, const std::string& detail) {
    return SettingItemError(code, path, 1, kPortBaseName, value, detail);
  };
  ItemReader::Item first;
  try {
    file.Next(first);
  } catch (const RuntimeError& e) {
    throw fail(e.code(), "", e.code() == ErrorCode::InputPastEndOfFile ? "no address" : e.detail());
  }
  std::optional<Loose> base = SettingValue(first);
  // An empty first item would leave the base unset while the mode says a card is there, and the
  // latch writes would have no register: treat it as the file holding no address.
  if (base && base->IsEmpty()) throw fail(ErrorCode::InputPastEndOfFile, "", "no address");
  if (!base) throw fail(ErrorCode::TypeMismatch, QuotedValue(first), "");
  double address = base->ToDouble();
  if (!(address >= 0 && address <= 65535 && address == std::floor(address)))
    throw fail(ErrorCode::Overflow, QuotedValue(first),
               "not a port: a whole number from 0 to 65535");
  // The latch writes reach the control register at PortBase + 2 through a 16-bit port: a block
  // whose control register lies beyond 32767 ends the start-up at its first latch. Said here, so
  // that the report names the file that holds the address.
  if (address + 2 > 32767)
    throw fail(ErrorCode::Overflow, QuotedValue(first),
               "the control register at PortBase + 2 lies beyond port 32767");
  m.PortBase = *base;
  // Tell the port layer where the card sits. A backend that finds its device is not the port at
  // this base refuses, and the start-up ends with its report before any port is written.
  CurrentPortBackend().AttachRegisterBlock(m.PortBase.ToInt32());
}

std::string ReadPositionFile() {
  MachineState& m = Machine();
  std::string path = ProgramFile(kPositionFileName);
  if (!FileExists(path)) return "";
  // A value that fails to read leaves its field, and the fields after it, as they were. A value
  // that reads but is not a number is set aside: it would end the program at the first move
  // that computes with it.
  std::string report;
  ResumeNext([&] {
    ItemReader file(path);
    ItemReader::Item item;
    for (const PositionField& position : kPositionFields) {
      long line = file.line();
      file.Next(item);
      std::optional<Loose> value = SettingValue(item);
      if (value) {
        m.*position.field = *value;
        continue;
      }
      report += report.empty() ? std::string(kPositionFileName) + " " : "; ";
      report += "line " + std::to_string(line) + ": value " + QuotedValue(item) + " set aside, " +
                position.unknown;
    }
  });
  if (report.empty()) return "";
  return report + KeepDamaged(path);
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
