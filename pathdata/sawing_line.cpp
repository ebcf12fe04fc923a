// ImportSawingLine: the planning export's sawing-line entries -> abc1.txt.
#include "pathdata/sawing_line.h"

#include <cmath>

#include "core/item_reader.h"
#include "core/loose.h"
#include "pathdata/file_checks.h"
#include "pathdata/pending_file.h"
#include "pathdata/point_stream.h"
#include "platform/paths.h"
#include "platform/runtime_error.h"

namespace gm {

namespace {

const char kKey[] = "Sawing_line_";
const size_t kKeyLength = 12;
const size_t kEqualsIndex = 17;  // the 18th character

bool AllSpaces(const std::string& text) {
  return text.find_first_not_of(' ') == std::string::npos;
}

// Millimetres to whole microns, half to even; false when it does not fit a 32-bit coordinate.
bool ToMicrons(const std::string& field, double* microns) {
  double mm;
  try {
    mm = LeadingNumber(field);
  } catch (const RuntimeError&) {  // a number beyond the range of a double
    return false;
  }
  *microns = RoundHalfEven(mm * 1000);
  return std::isfinite(*microns) && std::fabs(*microns) <= 2147483647.0;
}

std::string Shown(const std::string& text) {
  return text.size() > 60 ? text.substr(0, 60) + "..." : text;
}

long Import(const std::string& export_path, const std::string& abc1_path, SawingLineImport& report,
            bool checked) {
  RequireFile(export_path, "Planning export");
  PendingFile pending(abc1_path, "Point file");
  PointFileSink out(pending.path(), abc1_path);
  ReadSawingLines(export_path, out, report);
  out.Close();
  if (checked) RefuseUnusableExport(export_path, report);
  pending.Commit();
  return report.points;
}

}  // namespace

void ReadSawingLines(const std::string& export_path, PointSink& out, SawingLineImport& report) {
  RequireFile(export_path, "Planning export");
  ItemReader in(export_path);
  while (!in.AtEnd()) {
    long line = in.line();
    std::string item = in.Next().text;
    SawingLineEntry entry = ReadSawingLineEntry(item);
    if (entry.kind == EntryKind::NotAnEntry) continue;
    if (entry.kind != EntryKind::Point) {
      if (report.rejected++ == 0) {
        report.first_rejected_line = line;
        report.first_rejected_entry = item;
        report.first_rejected_kind = entry.kind;
      }
      continue;
    }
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
            RejectionReason(report.first_rejected_kind) + further + "; nothing imported");
  }
  if (report.points == 0)
    throw RuntimeError(ErrorCode::InputPastEndOfFile, export_path,
                       "No sawing-line entry (Sawing_line_xxxxx=first second third) in the "
                       "planning export " +
                           export_path + "; nothing imported");
}

SawingLineEntry ReadSawingLineEntry(const std::string& s) {
  SawingLineEntry entry;
  size_t equals = s.find('=');
  if (equals != kEqualsIndex || s.compare(0, kKeyLength, kKey) != 0) return entry;
  std::string part = s.substr(equals + 1);
  // Separators: the first space from the second character on, then the next two spaces.
  size_t a = part.find(' ', 1);
  size_t b = a == std::string::npos ? a : part.find(' ', a + 1);
  if (b == std::string::npos) {
    entry.kind = EntryKind::NoDefinedPoint;
    return entry;
  }
  size_t c = part.find(' ', b + 1);
  // An empty field between two adjacent spaces would read as 0.
  if (AllSpaces(part.substr(0, a)) || b == a + 1 || (c != std::string::npos && c == b + 1)) {
    entry.kind = EntryKind::EmptyField;
    return entry;
  }
  // Each number is read from its field with the separators on either side of it.
  double first, second, third = 0;
  bool fits = ToMicrons(part.substr(0, a + 1), &first) &&
              ToMicrons(part.substr(a, b - a + 1), &second) &&
              (c == std::string::npos || ToMicrons(part.substr(b, c - b + 1), &third));
  if (!fits) {
    entry.kind = EntryKind::OutOfRange;
    return entry;
  }
  entry.kind = EntryKind::Point;
  // + 0.0: a coordinate that rounds to -0 is the 0 it prints as.
  entry.point = CartesianPoint{first + 0.0, third + 0.0, second + 0.0};
  return entry;
}

std::string RejectionReason(EntryKind kind) {
  switch (kind) {
    case EntryKind::NoDefinedPoint:
      return "gives no point: its value text needs three numbers, each followed by a single "
             "space";
    case EntryKind::EmptyField:
      return "has two adjacent spaces where a number should stand; write the three numbers "
             "separated by single spaces";
    case EntryKind::OutOfRange:
      return "holds a number too large for a coordinate";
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
