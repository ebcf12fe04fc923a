// ImportSawingLine: the planning export's sawing-line entries -> abc1.txt.
#include "pathdata/sawing_line.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "core/item_reader.h"
#include "core/loose.h"
#include "core/message_text.h"
#include "core/number_reading.h"
#include "files/paths.h"
#include "files/runtime_error.h"
#include "pathdata/file_checks.h"
#include "pathdata/point_stream.h"

namespace gm {

namespace {

const char kKey[] = "Sawing_line_";
const size_t kKeyLength = 12;
const size_t kEqualsIndex = 17;  // the 18th character

// The positions of the first three spaces of `text` from `from` on, npos for those missing. Texts
// as short as an entry's are searched eight characters at a time in a word, quicker than a
// library search.
void FindThreeSpaces(std::string_view text, size_t from, size_t found[3]) {
  int n = 0;
  size_t i = from;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  for (; n < 3 && i + 8 <= text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, 8);  // the first character in the lowest byte
    uint64_t x = word ^ 0x2020202020202020;  // a zero byte for each space
    // The top bit of each zero byte, from sums that carry no byte into the next.
    uint64_t spaces = ~(((x & 0x7F7F7F7F7F7F7F7F) + 0x7F7F7F7F7F7F7F7F) | x) & 0x8080808080808080;
    for (; n < 3 && spaces != 0; spaces &= spaces - 1)
      found[n++] = i + static_cast<size_t>(__builtin_ctzll(spaces)) / 8;
  }
#endif
  for (; n < 3 && i < text.size(); ++i)
    if (text[i] == ' ') found[n++] = i;
  for (; n < 3; ++n) found[n] = std::string_view::npos;
}

bool AllSpaces(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

// A field's number, which must be the whole field: a finite decimal number (sign, digits,
// fraction, exponent); anything else (NaN, Inf, 0x10, 1.5mm, 1e999) would be read as a number it
// does not show and plot a point the planning program never made.
enum class FieldRead { Microns, NotANumber, OutOfRange };
FieldRead ToMicrons(std::string_view field, double* microns) {
  double mm;
  if (!ParseWholeNumber(field, &mm)) return FieldRead::NotANumber;
  *microns = RoundHalfEven(mm * 1000);
  if (*microns >= -2147483648.0 && *microns <= 2147483647.0) return FieldRead::Microns;
  return FieldRead::OutOfRange;
}

std::string Trimmed(std::string_view field) {
  size_t first = field.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  size_t last = field.find_last_not_of(' ');
  return std::string(field.substr(first, last - first + 1));
}

std::string Shown(const std::string& text) {
  return Shortened(text, 60);
}

long Import(const std::string& export_path, const std::string& abc1_path, SawingLineImport& report,
            bool checked) {
  RequireFile(export_path, "Planning export");
  PointFileSink out(abc1_path);
  ReadSawingLines(export_path, out, report);
  out.Finish();
  if (checked) RefuseUnusableExport(export_path, report);
  out.Commit();
  return report.points;
}

}  // namespace

void ReadSawingLines(const std::string& export_path, PointSink& out, SawingLineImport& report) {
  RequireFile(export_path, "Planning export");
  std::optional<ItemReader> opened;
  try {
    opened.emplace(export_path, ItemReader::Mode::Text);
  } catch (const RuntimeError& e) {
    throw Unreadable(e, export_path, "Planning export");
  }
  ItemReader& in = *opened;
  ItemReader::Item read;
  const std::string& item = read.text;
  while (!in.AtEnd()) {
    long line = in.line();
    try {
      in.Next(read);
    } catch (const RuntimeError& e) {
      // Blanks to the end of the file, where an item should begin: say where they start.
      std::string reason = e.code() == ErrorCode::InputPastEndOfFile
                               ? "the file ends in blanks where an item should begin"
                               : e.detail();
      throw RuntimeError(e.code(), export_path,
                         "Planning export " + export_path + ", line " + std::to_string(line) +
                             ": " + reason + "; nothing imported");
    }
    SawingLineEntry entry = ReadSawingLineEntry(item, read.unterminated);
    if (entry.kind == EntryKind::NotAnEntry) continue;
    if (entry.kind != EntryKind::Point) {
      if (report.rejected++ == 0) {
        report.first_rejected_line = line;
        report.first_rejected_entry = item;
        report.first_rejected_kind = entry.kind;
        report.first_rejected_value = entry.value;
      }
      if (report.rejections.size() < report.keep_rejections)
        report.rejections.push_back({line, item, entry.kind, entry.value});
      continue;
    }
    if (report.imported) report.imported->push_back({line, item, entry.kind, {}});
    out.Take(entry.point);
    ++report.points;
  }
}

void RefuseUnusableExport(const std::string& export_path, const SawingLineImport& report) {
  if (report.rejected > 0) {
    std::string further = report.rejected > 1 ? " (and " + std::to_string(report.rejected - 1) +
                                                    " further entries are not usable either)"
                                              : "";
    throw RuntimeError(
        ErrorCode::TypeMismatch, export_path,
        "Planning export " + export_path + ", line " + std::to_string(report.first_rejected_line) +
            ": sawing-line entry \"" + Shown(report.first_rejected_entry) + "\" " +
            RejectionReason(report.first_rejected_kind, report.first_rejected_value) + further +
            "; nothing imported");
  }
  if (report.points == 0)
    throw RuntimeError(ErrorCode::InputPastEndOfFile, export_path,
                       "No sawing-line entry (Sawing_line_xxxxx=first second third) in the "
                       "planning export " +
                           export_path + "; nothing imported");
}

SawingLineEntry ReadSawingLineEntry(const std::string& s, bool ends_the_export) {
  SawingLineEntry entry;
  // The key first: with its twelve characters in place, the first "=" is the 18th character
  // when none of the five after the key is one.
  std::string_view text = s;
  if (text.size() <= kEqualsIndex || std::memcmp(text.data(), kKey, kKeyLength) != 0 ||
      text[kEqualsIndex] != '=')
    return entry;
  for (size_t i = kKeyLength; i < kEqualsIndex; ++i)
    if (text[i] == '=') return entry;
  std::string_view part = text.substr(kEqualsIndex + 1);
  // Separators: the first space from the second character on, then the next two spaces.
  size_t spaces[3];
  FindThreeSpaces(part, 1, spaces);
  size_t a = spaces[0], b = spaces[1], c = spaces[2];
  if (b == std::string_view::npos) {
    entry.kind = EntryKind::NoDefinedPoint;
    return entry;
  }
  // An empty field between two adjacent spaces would read as 0.
  if (AllSpaces(part.substr(0, a)) || b == a + 1 || (c != std::string_view::npos && c == b + 1)) {
    entry.kind = EntryKind::EmptyField;
    return entry;
  }
  // Without a line end the third number may have lost its end with the rest of the file.
  if (c == std::string_view::npos && ends_the_export) {
    entry.kind = EntryKind::CutShort;
    return entry;
  }
  // Each number is read from its field with the separators on either side of it.
  const std::string_view fields[3] = {
      part.substr(0, a + 1), part.substr(a, b - a + 1),
      c == std::string_view::npos ? std::string_view() : part.substr(b, c - b + 1)};
  double microns[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    if (i == 2 && c == std::string_view::npos) break;  // not read: the third value is 0
    FieldRead read = ToMicrons(fields[i], &microns[i]);
    if (read == FieldRead::Microns) continue;
    entry.kind = read == FieldRead::NotANumber ? EntryKind::NotANumber : EntryKind::OutOfRange;
    entry.value = Trimmed(fields[i]);
    return entry;
  }
  const double first = microns[0], second = microns[1], third = microns[2];
  entry.kind = EntryKind::Point;
  // + 0.0: a coordinate that rounds to -0 is the 0 it prints as.
  entry.point = CartesianPoint{first + 0.0, third + 0.0, second + 0.0};
  return entry;
}

std::string RejectionReason(EntryKind kind, const std::string& value) {
  switch (kind) {
    case EntryKind::NotANumber:
      return "holds '" + Printable(value, 40) +
             "' where a number should stand: not a finite "
             "decimal number";
    case EntryKind::NoDefinedPoint:
      return "gives no point: its value text needs three numbers, each followed by a single "
             "space";
    case EntryKind::EmptyField:
      return "has two adjacent spaces where a number should stand; write the three numbers "
             "separated by single spaces";
    case EntryKind::CutShort:
      return "is cut short: the export ends in it, without a line end and without the space "
             "after its third number";
    case EntryKind::OutOfRange:
      return "holds '" + Printable(value, 40) + "', a number too large for a coordinate";
    case EntryKind::NotAnEntry:
    case EntryKind::Point:
      break;
  }
  return "";
}

long ImportSawingLine(const std::string& export_path, const std::string& abc1_path,
                      SawingLineImport* report) {
  SawingLineImport local;
  return Import(export_path, abc1_path, report ? *report : local, false);
}

long ImportSawingLineChecked(const std::string& export_path, const std::string& abc1_path) {
  SawingLineImport report;
  return Import(export_path, abc1_path, report, true);
}

void ImportSawingLine() {
  ImportSawingLine(MapWindowsPath(kExportPath), MapWindowsPath(kAbc1Path));
}

}  // namespace gm
