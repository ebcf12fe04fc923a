// The console's report of Check export, in words an operator reads: the verdict first, then what
// the run would be (records, time, the steps of each axis), then each refusal naming the export's
// line and sawing-line entry.
#pragma once

#include <string>
#include <vector>

#include "marking/export_check.h"

namespace gm {

struct CheckReportLine {
  enum class Kind { Passes, Refused, Detail, Refusal };
  Kind kind;
  std::string text;
};

std::vector<CheckReportLine> CheckReport(const ExportCheck& check);

// "12 s", "2 min 5 s", "1 h 0 min 40 s": a duration in plain words, whole seconds (a run
// shorter than a second: "under 1 s").
std::string SecondsInWords(double seconds);

// `text` with every unit "um" written "µm".
std::string WithMicroSign(const std::string& text);

}  // namespace gm
