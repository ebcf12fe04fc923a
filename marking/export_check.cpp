// The check of an export before firing: the import, densifying and polar conversion made into
// memory stage by stage as the conversion makes them into files, then the marking run's own
// survey of the records.
#include "marking/export_check.h"

#include <cmath>
#include <string_view>

#include "core/machine_state.h"
#include "core/number_forms.h"
#include "core/number_reading.h"
#include "files/paths.h"
#include "files/runtime_error.h"
#include "pathdata/file_checks.h"
#include "pathdata/point_files.h"
#include "pathdata/point_stream.h"
#include "pathdata/sawing_line.h"

namespace gm {

namespace {

// A number as the point file holds it and the run reads it back: its print form, read again.
double AsWritten(double v) {
  // Starts from v, so there is a number to return even if the parse stores none; its result is not
  // looked at.
  double read = v;
  const std::string text = PrintForm(v);
  ParseWholeNumber(text, &read);
  return read;
}

// The polar records the conversion would write into abc.txt, kept in memory.
class PolarRecords : public PointSink {
 public:
  // Both the vector and its owner must outlive the sink: it appends straight into the caller's
  // vector and keeps no copy.
  PolarRecords(std::vector<PolarValues>& out, const std::string& source)
      : out_(out), source_(source) {}
  void Take(const CartesianPoint& p) override {
    // Counted before the conversion, so the message numbers the refused record from 1: after four
    // good records the fifth is "record 5".
    ++taken_;
    const PolarRecord r = ToPolar(p);
    if (!std::isfinite(r.radius))
      throw RuntimeError(ErrorCode::Overflow, source_,
                         "Point file " + source_ + ", record " + std::to_string(taken_) +
                             ": the point (" + LabelForm(p.x) + ", " + LabelForm(p.y) + ", " +
                             LabelForm(p.z) + ") lies too far from the axis for a radius");
    // Each value goes through its print form, so the survey later works on the rounded numbers a
    // run would read from the file and not on the finer ones in memory.
    out_.push_back({AsWritten(r.radius), AsWritten(r.height), AsWritten(r.angle)});
  }

 private:
  std::vector<PolarValues>& out_;
  std::string source_;
  long taken_ = 0;
};

// Notes how many records the path holds when each entry reaches the densifier.
class EntryCounter : public PointSink {
 public:
  EntryCounter(PointSink& out, const std::vector<PolarValues>& records,
               std::vector<ExportEntry>& entries)
      : out_(out), records_(records), entries_(entries) {}
  void Take(const CartesianPoint& p) override {
    // Must come before the entry is passed on, because the densifier may append records while
    // taking it and the count has to be the one before. Line and text stay blank here;
    // ImportIntoMemory fills them in by position once the import is through.
    entries_.push_back({0, {}, static_cast<long>(records_.size())});
    out_.Take(p);
  }

 private:
  PointSink& out_;
  const std::vector<PolarValues>& records_;
  std::vector<ExportEntry>& entries_;
};

std::string DetailOf(const RuntimeError& e) {
  return e.detail().empty() ? e.what() : e.detail();
}

// Runs the export through a chain of sinks: ReadSawingLines feeds the counter, the counter the
// densifier, the densifier the polar records. Refusals are gathered along the way, and the path is
// handed to the check only if there were none.
void ImportIntoMemory(const ExportCheckInput& in, ExportCheck* check) {
  auto refuse = [&](const std::string& file, long line, const std::string& value,
                    const std::string& reason) {
    check->refusals.push_back({file, line, value, reason});
  };
  try {
    // Without the export there is nothing to read, so this refusal ends the import, while a
    // missing point folder below is only noted and the entries are still checked.
    RequireFile(in.path, "Planning export");
  } catch (const RuntimeError& e) {
    refuse(in.path, 0, "", DetailOf(e));
    return;
  }
  if (!in.point_folder.empty() && !FolderExists(in.point_folder))
    refuse(in.point_folder, 0, "",
           "Point folder not found: " + in.point_folder +
               " (it belongs to the planning program and is not created here)");
  // The same stages as the conversion, the reports naming the files it would write.
  const std::string abc1 = kAbc1Path;
  const std::string abc3 = kAbc3Path;
  std::vector<PolarValues> records;
  std::vector<ExportEntry> entries;
  std::vector<SawingLineRejection> imported;
  SawingLineImport report;
  // Only the listing is limited, not the count. With 130 unusable entries and 100 of them listed,
  // one more refusal says that 30 further ones are not usable either.
  report.keep_rejections = kListedRefusals;
  report.imported = &imported;
  try {
    // Built from the end of the chain backwards, since each sink takes the next by reference. The
    // vectors they write to stand outside the try block, so they outlast the sinks.
    PolarRecords polar(records, abc3);
    Densifier densifier(in.max_point_gap, polar, abc1);
    EntryCounter counter(densifier, records, entries);
    ReadSawingLines(in.path, counter, report);
    for (const SawingLineRejection& r : report.rejections)
      refuse(in.path, r.line, r.entry,
             "sawing-line entry " + RejectionReason(r.kind, r.value) + "; nothing imported");
    if (report.rejected > static_cast<long>(report.rejections.size()))
      refuse(in.path, 0, "",
             std::to_string(report.rejected - static_cast<long>(report.rejections.size())) +
                 " further sawing-line entries are not usable either");
    // Said only when nothing was rejected: an export whose entries were all unusable has its own
    // refusals already.
    if (report.rejected == 0 && report.points == 0)
      refuse(in.path, 0, "",
             "No sawing-line entry (Sawing_line_xxxxx=first second third) in the planning "
             "export; nothing imported");
    // The loop is closed only for an import that is whole. The count is taken just before Finish
    // adds the closing records, and RecordSourceText tells those apart by it.
    if (report.rejected == 0 && report.points > 0) {
      check->records_before_closing = static_cast<long>(records.size());
      densifier.Finish();
    }
  } catch (const RuntimeError& e) {
    // The error's own subject names the file it concerns, as the polar stage does with its source;
    // the export stands in when there is none.
    refuse(e.subject().empty() ? in.path : e.subject(), 0, "", DetailOf(e));
  }
  check->sawing_lines = report.points;
  // A refused import leaves the check's records and entries empty, so no half-made path can be
  // surveyed or reported.
  if (!check->refusals.empty()) return;
  check->records = std::move(records);
  // The i-th entry counted and the i-th entry imported are the same one, as both lists grow in the
  // order of the export. The shorter list bounds the loop.
  for (size_t i = 0; i < entries.size() && i < imported.size(); ++i) {
    entries[i].line = imported[i].line;
    entries[i].text = imported[i].entry;
  }
  check->entries = std::move(entries);
}

// Fills only the records. The entries stay empty, which is how RecordSourceText knows that there
// is no export to quote.
void ReadPointFile(const ExportCheckInput& in, ExportCheck* check) {
  const std::string problem = ReadEveryRecord(in.path, [&](long, const PolarValues& values) {
    check->records.push_back(values);
    return std::string();
  });
  if (!problem.empty()) {
    // Records taken before the problem turned up are dropped, so a refused file counts no records,
    // like a refused export.
    check->records.clear();
    check->refusals.push_back({in.path, 0, "", problem});
  }
}

}  // namespace

// Gets the path from the point file or the import, then has it surveyed from the chosen start.
// Travel verdict, count and time are set only for a path without refusals.
ExportCheck CheckExport(const ExportCheckInput& in) {
  ExportCheck check;
  if (in.point_file)
    ReadPointFile(in, &check);
  else
    ImportIntoMemory(in, &check);
  if (!check.refusals.empty()) return check;
  RunStart start = in.start;
  // Puts the axes on the path's first record in place of the given start. An empty path has no
  // front, so it keeps the given one.
  if (in.start_at_first_record && !check.records.empty())
    start.at = RecordPoint(check.records.front(), in.focus_adjust);
  const PathSurvey survey =
      SurveyRunRecords(check.records, start, in.focus_adjust, in.parameters, in.settings);
  check.travel_problem = survey.problem;
  // On a problem the survey's record number is kept as the one refused; otherwise travel_record
  // stays 0.
  if (!survey.problem.empty()) check.travel_record = survey.records;
  if (survey.problem.empty()) {
    check.count = survey.count;
    // Passes times nanoseconds, brought to seconds: 2,000,000 passes of 5,000 ns make 10 s. A pass
    // time of 0 gives 0 s.
    check.seconds = static_cast<double>(check.count.passes) * in.pass_time_ns * 1e-9;
  }
  return check;
}

// Leaves pass_time_ns at 0, so the estimate comes out as 0 s unless the caller sets it.
ExportCheckInput ExportCheckInputOfMachine() {
  const MachineState& m = Machine();
  ExportCheckInput in;
  in.path = MapWindowsPath(kExportPath);
  in.point_folder = MapWindowsPath(kPointFolderPath);
  in.max_point_gap = m.MaxPointGap;
  in.start = RunStartOfMachine();
  in.focus_adjust = m.FocusAdjust;
  in.parameters = RunParametersOfMachine();
  in.settings = CurrentMarkingRunSettings();
  return in;
}

std::string RecordSourceText(const ExportCheck& check, long record) {
  const std::vector<ExportEntry>& e = check.entries;
  const long total = static_cast<long>(check.records.size());
  if (e.empty() || record < 1 || record > total) return {};
  auto line = [&](size_t i) {
    return "line " + std::to_string(e[i].line) + " (" + e[i].text + ")";
  };
  auto entry = [&](size_t i) { return "the export's " + line(i); };
  auto between = [&](size_t a, size_t b) {
    return "between the export's " + line(a) + " and " + line(b);
  };
  // The densifier passes an entry on when the next one arrives, then the points between them;
  // its close passes the last entry, the points back to the first, and the first again.
  if (record > check.records_before_closing) {
    // With 6 records before closing and 9 in all, record 7 is the last entry, 8 lies between the
    // last and the first, and 9 is the first entry again.
    if (record == total) return entry(0);
    if (record == check.records_before_closing + 1) return entry(e.size() - 1);
    return between(e.size() - 1, 0);
  }
  // Say the entries arrived at 0, 0 and 4 records. Record 1 is then the first entry and 3 lies
  // between the first and second; for 5 the loop moves k to 2, and 5 = 4 + 1 makes it the second
  // entry. A lone entry is passed on only at the closing, so its records were answered above and
  // e[1] exists here.
  size_t k = 1;  // the entry whose arrival passed the record on
  while (k + 1 < e.size() && e[k + 1].records_before < record) ++k;
  if (record == e[k].records_before + 1) return entry(k - 1);
  return between(k - 1, k);
}

std::vector<std::string> ExportCheckLines(const ExportCheck& check) {
  std::vector<std::string> lines;
  lines.push_back(std::string("verdict ") + (check.passes() ? "pass" : "refused"));
  lines.push_back("records " + std::to_string(check.records.size()));
  // A refused import was never surveyed, so its empty travel_problem must not be printed as
  // "within".
  if (check.refusals.empty())
    lines.push_back("travel " +
                    (check.travel_problem.empty() ? std::string("within") : check.travel_problem));
  if (check.passes()) {
    lines.push_back("passes " + std::to_string(check.count.passes));
    lines.push_back("steps_rotation " + std::to_string(check.count.steps[0]));
    lines.push_back("steps_height " + std::to_string(check.count.steps[1]));
    lines.push_back("steps_focus " + std::to_string(check.count.steps[2]));
    char seconds[64];
    std::snprintf(seconds, sizeof seconds, "seconds %.3f", check.seconds);
    lines.push_back(seconds);
  }
  for (const ExportRefusal& r : check.refusals) {
    std::string line = "refused " + r.file;
    if (r.line > 0) line += " line " + std::to_string(r.line);
    if (!r.value.empty()) line += " '" + r.value + "'";
    lines.push_back(line + ": " + r.reason);
  }
  return lines;
}

}  // namespace gm
