// The check before firing: the planning export read as "Get Data and MARK" reads it, all in
// memory (no point file written, nothing moved, no port touched), and what that button would do
// with it: the path it would plan, the travel check's verdict, the run's count and time, and every
// refusal it would make, each naming its file, line and value. A polar point file can be checked
// the same way (the run's part alone).
#pragma once

#include <string>
#include <vector>

#include "core/loose.h"
#include "marking/path_check.h"
#include "marking/point_records.h"
#include "marking/run_count.h"
#include "marking/run_settings.h"

namespace gm {

struct ExportRefusal {
  std::string file;
  long line = 0;       // 0 when the refusal is of the whole file
  std::string value;   // the entry or field refused, if any
  std::string reason;  // in plain words, as the panel would say it
};

struct ExportCheckInput {
  std::string path;  // the planning export, or a polar point file when `point_file`
  bool point_file = false;
  std::string point_folder;  // where the import would write (it must exist); empty: not checked
  Loose max_point_gap;
  RunStart start;                      // where the axes stand
  bool start_at_first_record = false;  // or on the path's first record, wherever that is
  Loose focus_adjust;
  RunParameters parameters;
  MarkingRunSettings settings;
  double pass_time_ns = 0;  // the delay's pass time; 0: no time given
};

// A sawing-line entry the path was made from, and how many records the path held before the
// densifying took it.
struct ExportEntry {
  long line = 0;  // of the export
  std::string text;
  long records_before = 0;
};

struct ExportCheck {
  std::vector<PolarValues> records;  // the planned path, as abc.txt would hold it
  std::vector<ExportEntry> entries;  // of an export, in its order
  long records_before_closing = 0;   // the records before the loop was closed back to the first
  long travel_record = 0;            // the record the travel check refused; 0: none
  std::vector<ExportRefusal> refusals;
  std::string travel_problem;  // the travel or step-counter check's refusal; empty: within
  long sawing_lines = 0;       // entries imported
  RunCount count;              // of the whole run, when the path passed
  double seconds = 0;          // count.passes x the pass time
  // Marking would start: no refusal and the travel check passed.
  bool passes() const { return refusals.empty() && travel_problem.empty(); }
};

// At most this many refused entries are listed one by one; the rest are counted.
constexpr size_t kListedRefusals = 100;

ExportCheck CheckExport(const ExportCheckInput& input);
// The input from the machine state and the fixed paths, as the panel's "Get Data and MARK" would
// take them now.
ExportCheckInput ExportCheckInputOfMachine();

// The report as lines of text: the verdict, the records, the estimate, each refusal.
std::vector<std::string> ExportCheckLines(const ExportCheck& check);

// Where record `record` (from 1) of a checked export's path comes from, in the export's words:
// "the export's line 14 (Sawing_line_00012=...)", or "between the export's line 14 (...) and
// line 15 (...)" for a point the densifying put between two entries; empty for a point file.
std::string RecordSourceText(const ExportCheck& check, long record);

}  // namespace gm
