// The travel and step-counter check of a path, and its count.
#include "marking/path_check.h"

#include "core/machine_state.h"
#include "marking/point_records.h"

namespace gm {

namespace {

// "height -10000000 um lies 10000300 um from the start, beyond the height travel of 50000 um"
std::string BeyondTravel(const char* axis, const Loose& value, const Loose& from, double travel) {
  const Loose distance = Abs(value - from);
  if (!(distance > travel)) return {};
  return std::string(axis) + " " + value.LabelText() + " um lies " + distance.LabelText() +
         " um from the start, beyond the " + axis + " travel of " +
         Loose::Real(travel).LabelText() + " um";
}

}  // namespace

RunStart RunStartOfMachine() {
  const MachineState& m = Machine();
  return {{m.CurFocus, m.CurHeight, m.CurDegree}, m.FocusSteps};
}

std::string TravelProblem(long number, const PathPoint& point, const PathPoint& start,
                          const MarkingRunSettings& settings) {
  std::string beyond = BeyondTravel("height", point.height, start.height, settings.height_travel);
  if (beyond.empty())
    beyond = BeyondTravel("focus", point.focus, start.focus, settings.focus_travel);
  return beyond.empty() ? beyond : RecordProblem(number, beyond);
}

PathSurvey SurveyRunPath(const std::string& path, const RunStart& start, const Loose& focus_adjust,
                         const RunParameters& parameters, const MarkingRunSettings& settings) {
  PathSurvey survey;
  RunCounter counter(parameters, settings.rounding, start.at, start.focus_counter);
  survey.problem = ReadEveryRecord(
      path,
      [&](long number, const PolarValues& values) {
        const PathPoint point = RecordPoint(values, focus_adjust);
        std::string problem = TravelProblem(number, point, start.at, settings);
        if (!problem.empty()) return problem;
        if (std::optional<double> beyond = counter.Take(point)) {
          const Loose limit = *beyond > 0 ? 32767 : -32768;
          return RecordProblem(number, "takes the focus step counter to " +
                                           Loose::Real(*beyond).LabelText() +
                                           ", beyond its limit of " + limit.LabelText());
        }
        return std::string();
      },
      &survey.records);
  if (survey.problem.empty()) survey.count = counter.Finish();
  return survey;
}

}  // namespace gm
