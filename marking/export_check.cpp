// The check of an export before firing: the import, densifying and polar conversion made into
// memory stage by stage as the conversion makes them into files, then the marking run's own
// survey of the records.
#include "marking/export_check.h"

#include <cmath>
#include <string_view>

#include "core/machine_state.h"
#include "core/number_forms.h"
#include "core/number_reading.h"
#include "pathdata/file_checks.h"
#include "pathdata/point_files.h"
#include "pathdata/point_stream.h"
#include "pathdata/sawing_line.h"
#include "platform/paths.h"
#include "platform/runtime_error.h"

namespace gm {

namespace {

// A number as the point file holds it and the run reads it back: its print form, read again.
double AsWritten(double v) {
  // Starts as v, so the result has a defined value even if the parse stores nothing.
  double read = v;
  const std::string text = PrintForm(v);
  ParseWholeNumber(text, &read);
  return read;
}

// The polar records the conversion would write into abc.txt, kept in memory.
class PolarRecords : public PointSink {
 public:
  // Holds a reference to the caller's vector, which must outlive this sink; the source name is
  // copied.
  PolarRecords(std::vector<PolarValues>& out, const std::string& source)
      : out_(out), source_(source) {}
  void Take(const CartesianPoint& p) override {
    // Counted before the radius test, so the message gives the failing point's own number,
    // starting at 1.
    ++taken_;
    const PolarRecord r = ToPolar(p);
    if (!std::isfinite(r.radius))
      throw RuntimeError(ErrorCode::Overflow, source_,
                         "Point file " + source_ + ", record " + std::to_string(taken_) +
                             ": the point (" + LabelForm(p.x) + ", " + LabelForm(p.y) + ", " +
                             LabelForm(p.z) + ") lies too far from the axis for a radius");
    // Each value goes through its print form, so the survey works on the numbers the run would
    // read from the file and not on the unrounded ones.
    out_.push_back({AsWritten(r.radius), AsWritten(r.height), AsWritten(r.angle)});
  }

 private:
  std::vector<PolarValues>& out_;
  std::string source_;
  long taken_ = 0;
};

std::string DetailOf(const RuntimeError& e) {
  return e.detail().empty() ? e.what() : e.detail();
}

// Collects refusals as it goes and hands over the path only if there are none. A missing export
// ends the check at once, while a missing point folder is noted and the export is still read, so
// one report can show both kinds of problem.
void ImportIntoMemory(const ExportCheckInput& in, ExportCheck* check) {
  auto refuse = [&](const std::string& file, long line, const std::string& value,
                    const std::string& reason) {
    check->refusals.push_back({file, line, value, reason});
  };
  try {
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
  SawingLineImport report;
  // Limits the entries kept for listing; report.rejected is compared with the kept number below to
  // find how many were left out.
  report.keep_rejections = kListedRefusals;
  try {
    PolarRecords polar(records, abc3);
    // Points flow from ReadSawingLines through the densifier into polar, which appends to records.
    // The densifier is given polar, so polar is declared first and destroyed last.
    Densifier densifier(in.max_point_gap, polar, abc1);
    ReadSawingLines(in.path, densifier, report);
    for (const SawingLineRejection& r : report.rejections)
      refuse(in.path, r.line, r.entry,
             "sawing-line entry " + RejectionReason(r.kind, r.value) + "; nothing imported");
    // With 130 entries rejected and 100 kept, this adds one refusal that speaks of 30 further
    // entries.
    if (report.rejected > static_cast<long>(report.rejections.size()))
      refuse(in.path, 0, "",
             std::to_string(report.rejected - static_cast<long>(report.rejections.size())) +
                 " further sawing-line entries are not usable either");
    if (report.rejected == 0 && report.points == 0)
      refuse(in.path, 0, "",
             "No sawing-line entry (Sawing_line_xxxxx=first second third) in the planning "
             "export; nothing imported");
    // Finished only for an import with at least one point and no rejected entry; otherwise a
    // refusal has already been added and the records are dropped below.
    if (report.rejected == 0 && report.points > 0) densifier.Finish();
  } catch (const RuntimeError& e) {
    // The error's own subject is preferred as the file name: a radius overflow names the densified
    // file, not the export.
    refuse(e.subject().empty() ? in.path : e.subject(), 0, "", DetailOf(e));
  }
  // Set even when the import was refused, so it can be above zero while records is empty.
  check->sawing_lines = report.points;
  if (check->refusals.empty()) check->records = std::move(records);
}

// Gathers the records through the callback, whose empty string raises no objection. If a later
// record fails, those already gathered are cleared, so a refused file never leaves a partial path.
void ReadPointFile(const ExportCheckInput& in, ExportCheck* check) {
  const std::string problem = ReadEveryRecord(in.path, [&](long, const PolarValues& values) {
    check->records.push_back(values);
    return std::string();
  });
  if (!problem.empty()) {
    check->records.clear();
    check->refusals.push_back({in.path, 0, "", problem});
  }
}

}  // namespace

ExportCheck CheckExport(const ExportCheckInput& in) {
  ExportCheck check;
  if (in.point_file)
    ReadPointFile(in, &check);
  else
    ImportIntoMemory(in, &check);
  // The survey needs a complete path. After this return travel_problem is still empty, but
  // passes() is false because of the refusals.
  if (!check.refusals.empty()) return check;
  RunStart start = in.start;
  // With no records there is no first point to take, and the given start stays.
  if (in.start_at_first_record && !check.records.empty())
    start.at = RecordPoint(check.records.front(), in.focus_adjust);
  const PathSurvey survey =
      SurveyRunRecords(check.records, start, in.focus_adjust, in.parameters, in.settings);
  check.travel_problem = survey.problem;
  if (survey.problem.empty()) {
    check.count = survey.count;
    // The pass time is in nanoseconds: 2,000,000 passes of 5,000 ns give 10 seconds. Without a
    // pass time the estimate is 0.
    check.seconds = static_cast<double>(check.count.passes) * in.pass_time_ns * 1e-9;
  }
  return check;
}

// Leaves pass_time_ns at 0 and both flags false, so a caller who wants a time estimate must set
// the pass time itself.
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

std::vector<std::string> ExportCheckLines(const ExportCheck& check) {
  std::vector<std::string> lines;
  lines.push_back(std::string("verdict ") + (check.passes() ? "pass" : "refused"));
  lines.push_back("records " + std::to_string(check.records.size()));
  // Left out after a refusal, because the travel survey was not run then.
  if (check.refusals.empty())
    lines.push_back("travel " +
                    (check.travel_problem.empty() ? std::string("within") : check.travel_problem));
  if (check.passes()) {
    lines.push_back("passes " + std::to_string(check.count.passes));
    // The steps array is ordered rotation, height, focus.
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
