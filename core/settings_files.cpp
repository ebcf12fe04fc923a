// The position file "last.txt" and the port file "c:\windows\pci.dll".
#include "core/settings_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <optional>

#include "core/item_reader.h"
#include "core/machine_state.h"
#include "core/number_forms.h"
#include "core/record_writer.h"
#include "core/setting_values.h"
#include "files/file_errors.h"
#include "files/paths.h"
#include "files/replace_file.h"
#include "files/runtime_error.h"
#include "ports/ports.h"
#include "ports/position_marker.h"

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

// The range of CurDegree that a park can turn back to 0: its half-steps (1600 a turn) must fit
// 32 bits.
constexpr double kLargestDegree = 483183820;

// Keeps a copy of the damaged position file beside it, with the file's own permissions (it may be
// another's, linked there), for whoever looks into what damaged it; the file itself is replaced
// by the next close. Says in the report's words what became of it.
std::string KeepDamaged(const std::string& path, const std::string& file) {
  const std::string kept = path + ".damaged";
  const std::string kept_name = std::string(kPositionFileName) + ".damaged";
  const std::string not_kept = " (the file could not be kept as " + kept_name + ")";
  std::string bytes;
  struct stat st;
  try {
    int fd = OpenRegularFileForReading(file, false);
    bool read = ::fstat(fd, &st) == 0;
    char chunk[1 << 14];
    for (ssize_t n; read && (n = ::read(fd, chunk, sizeof chunk)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) read = false;
      if (n > 0) bytes.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    if (!read) return not_kept;
    ReplaceFileWith(kept, bytes, static_cast<int>(st.st_mode & 0777));
  } catch (const RuntimeError&) {
    return not_kept;
  }
  return " (file kept as " + kept_name + ")";
}

// Something other than a regular file in the place of a settings file, in the report's words.
std::string NotARegularFile(const std::string& name, const std::string& kind) {
  return name + " is " + kind + ", not a regular file";
}

std::string g_port_file_note;

}  // namespace

void ReadPortFile() {
  MachineState& m = Machine();
  std::string path = MapWindowsPath(kPortFilePath);
  g_port_file_note.clear();
  if (!FileExists(path)) {
    // The existence test sees regular files only: a folder or a special file of that name means
    // no port card, as no file does, but the operator is told.
    const std::string kind = NotRegularFileAt(path);
    if (!kind.empty())
      g_port_file_note = NotARegularFile(path, kind) + ": port mode 0, no register block";
    m.PortMode = 0;
    return;
  }
  m.PortMode = 1;
  ItemReader file(path);
  long line = file.line();
  auto fail = [&](ErrorCode code, const std::string& value, const std::string& detail) {
    return SettingItemError(code, path, 1, kPortBaseName, line, value, detail);
  };
  ItemReader::Item first;
  try {
    // Line ends before the address leave no address: an empty first item.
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

const std::string& PortFileNote() {
  return g_port_file_note;
}

std::string ReadPositionFile() {
  MachineState& m = Machine();
  std::string path = ProgramFile(kPositionFileName);
  std::string notes = g_port_file_note;
  auto with_notes = [&](const std::string& report) {
    if (notes.empty() || report.empty()) return notes + report;
    return notes + "; " + report;
  };
  NotePositionUnknown(false);
  // Read under the rule it is written by: a link that another user may have planted is not
  // followed, and nothing of where it leads is read or said.
  std::string file;
  try {
    file = TrustedEndOfLinks(path);
  } catch (const RuntimeError& e) {
    NotePositionUnknown(true);
    return with_notes(std::string(kPositionFileName) + " is not read (" + e.detail() +
                      "): position unknown");
  }
  if (!FileExists(file)) {
    const std::string kind = NotRegularFileAt(file);
    if (kind.empty()) return notes;
    NotePositionUnknown(true);
    return with_notes(NotARegularFile(kPositionFileName, kind) + ": not read, position unknown");
  }
  // A value that fails to read leaves its field, and the fields after it, as they were. A value
  // that reads but is not a number is set aside: it would end the program at the first move
  // that computes with it.
  std::string report;
  size_t positions_read = 0;  // of the three position values, read or set aside
  bool position_set_aside = false;
  ResumeNext([&] {
    ItemReader file_items(file, ItemReader::Mode::Numbers, false);
    ItemReader::Item item;
    for (const PositionField& position : kPositionFields) {
      long line = file_items.line();
      file_items.Next(item);
      const bool is_position = position.field != &MachineState::FocusAdjust;
      if (is_position) ++positions_read;
      std::optional<Loose> value = SettingValue(item);
      const bool is_degree = &position == &kPositionFields[0];
      const bool in_range =
          !value || !is_degree ||
          (value->ToDouble() >= -kLargestDegree && value->ToDouble() <= kLargestDegree);
      if (value && in_range) {
        m.*position.field = *value;
        continue;
      }
      if (is_position) position_set_aside = true;
      report += report.empty() ? std::string(kPositionFileName) + " " : "; ";
      report += "line " + std::to_string(line) + ": value " + QuotedValue(item) + " set aside";
      if (!in_range)
        report += " (the degree must lie from -" + LabelForm(kLargestDegree) + " to " +
                  LabelForm(kLargestDegree) + ")";
      report += std::string(", ") + position.unknown;
    }
  });
  // A file that ends before the focus (an empty one, one cut short) or cannot be read leaves the
  // position at the defaults, which are no position the machine stands at.
  const bool short_file = positions_read < 3 && !position_set_aside;
  if (position_set_aside || short_file) NotePositionUnknown(true);
  if (short_file) {
    const std::string shortfall =
        std::string(kPositionFileName) +
        (positions_read == 0 ? " gives no position"
                             : " gives only " + std::to_string(positions_read) + " of its values") +
        ": position unknown";
    report = report.empty() ? shortfall : report + "; " + shortfall;
  }
  if (report.empty()) return notes;
  if (short_file && !position_set_aside) return with_notes(report);
  return with_notes(report + KeepDamaged(path, file));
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
