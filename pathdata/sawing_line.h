// The sawing-line import: picks the sawing-line entries out of the planning export and writes
// them as Cartesian points in microns, in the order of the export, one record a line.
//
// An entry is an item whose first "=" is its 18th character and whose first 12 characters are
// "Sawing_line_" (case-sensitive); the text after the "=" holds the first, second and third
// coordinate in millimetres, each followed by a single space. x = first, y (height) = third,
// z = second, each times 1000 rounded half to even. A space at the start of the value text is not
// a separator; with no space after the third number the third value is 0.
//
// The export is read as text items: an item ends only at a comma or a line end, so a number
// before an entry on its line makes the entry's "=" stand beyond the 18th character.
//
// Entries the layout gives no sound point for are not imported (they are counted and the first
// is named): fewer than two separating spaces (no point is defined); two adjacent spaces where a
// number should stand (an empty field, which would silently read as 0: the operator did not plan
// a 0 there); a field that is not a finite decimal number as a whole (NaN, Inf, 0x10, 1.5mm:
// read by its leading number it would give a point the planning program never made); an entry
// cut short (it ends the export with no line end and no space after its third number, which may
// have lost digits); a number whose microns do not fit a 32-bit coordinate.
#pragma once

#include <string>
#include <vector>

#include "pathdata/path_records.h"

namespace gm {

enum class EntryKind {
  NotAnEntry,      // not a sawing-line entry: skipped without notice
  Point,           // a sawing-line entry that gives `point`
  NoDefinedPoint,  // fewer than two separating spaces in the value text
  EmptyField,      // two adjacent spaces (or two at the start) where a number should stand
  NotANumber,      // a field that is not a finite decimal number
  CutShort,        // the export ends in it, with no space after its third number
  OutOfRange,      // a number too large for a coordinate in microns
};

struct SawingLineEntry {
  EntryKind kind = EntryKind::NotAnEntry;
  CartesianPoint point;  // when kind is Point
  std::string value;     // the field refused, when kind is NotANumber or OutOfRange
};

// What one item of the export is to the import; `ends_the_export` when no comma or line end
// follows it (the file ends in it).
SawingLineEntry ReadSawingLineEntry(const std::string& item, bool ends_the_export = false);
// Why an entry of that kind was not imported, in plain words, quoting the field refused.
std::string RejectionReason(EntryKind kind, const std::string& value = "");

struct SawingLineRejection {
  long line = 0;      // of the export
  std::string entry;  // its text
  EntryKind kind = EntryKind::NotAnEntry;
  std::string value;  // its field refused, if one was
};

struct SawingLineImport {
  long points = 0;                   // points written
  long rejected = 0;                 // sawing-line entries not imported
  long first_rejected_line = 0;      // line of the export the first of them is on
  std::string first_rejected_entry;  // its text
  EntryKind first_rejected_kind = EntryKind::NotAnEntry;
  std::string first_rejected_value;  // its field refused, if one was
  // Every entry not imported, in export order, up to `keep_rejections` of them (none unless
  // asked for: the import names only the first).
  size_t keep_rejections = 0;
  std::vector<SawingLineRejection> rejections;
  // When given: the export's line and text of every entry imported, in export order (a check
  // names them for what the path made of them).
  std::vector<SawingLineRejection>* imported = nullptr;
};

class PointSink;

// Reads the export item by item and passes the point of every sawing-line entry to `out`, in
// export order; entries that give no point are skipped and counted in `report`. A missing export
// raises ("Planning export not found: ...").
void ReadSawingLines(const std::string& export_path, PointSink& out, SawingLineImport& report);
// Raises for what the pipeline refuses in `report`: an entry that was not imported (type
// mismatch, 13, naming the export's line and the entry) or no sawing-line entry at all (input
// past end of file, 62).
void RefuseUnusableExport(const std::string& export_path, const SawingLineImport& report);

// Reads `export_path`, writes `abc1_path` (replaced once complete). Entries that give no point
// are skipped and, when `report` is given, counted there. Returns the number of points written.
// A missing export or point folder raises, in plain words.
long ImportSawingLine(const std::string& export_path, const std::string& abc1_path,
                      SawingLineImport* report = nullptr);
// The import of the marking pipeline: the same, but what RefuseUnusableExport refuses raises and
// leaves `abc1_path` as it was.
long ImportSawingLineChecked(const std::string& export_path, const std::string& abc1_path);
// The same on the fixed paths "c:\tavu\ZintarJarvo\plane1.osf" and "c:\tesk3d\abc1.txt".
void ImportSawingLine();

}  // namespace gm
