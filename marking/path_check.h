// The check of the point file before a marking run, on top of its records being fit to read: no
// record lies beyond the travel of height or focus from where the run starts, and the focus step
// counter stays within its 16 bits on the whole way. It counts the run on the way.
#pragma once

#include <string>
#include <vector>

#include "core/loose.h"
#include "marking/path_point.h"
#include "marking/point_records.h"
#include "marking/run_count.h"
#include "marking/run_settings.h"

namespace gm {

// Where the run starts: the axes' positions and the focus step counter.
struct RunStart {
  PathPoint at;
  Loose focus_counter;
};
RunStart RunStartOfMachine();

struct PathSurvey {
  std::string problem;  // empty when the path can be run
  long records = 0;
  RunCount count;  // of the whole run, not stopped
};

// Reads the point file at `path`, each record's focus its radius plus `focus_adjust`.
PathSurvey SurveyRunPath(const std::string& path, const RunStart& start, const Loose& focus_adjust,
                         const RunParameters& parameters, const MarkingRunSettings& settings);

// The same for records held in memory, numbered from 1 in their order (a path not yet written).
PathSurvey SurveyRunRecords(const std::vector<PolarValues>& records, const RunStart& start,
                            const Loose& focus_adjust, const RunParameters& parameters,
                            const MarkingRunSettings& settings);

// What puts record `number` at `point` beyond the travel from `start`, or empty.
std::string TravelProblem(long number, const PathPoint& point, const PathPoint& start,
                          const MarkingRunSettings& settings);

}  // namespace gm
