// The travel and step-counter check of a path, and its count.
#include "marking/path_check.h"

#include "core/machine_state.h"
#include "files/paths.h"
#include "marking/point_records.h"

namespace gm {

namespace {

// "height -10000000 um lies 10000300 um from the start, beyond the height travel of 50000 um"
std::string BeyondTravel(const char* axis, const Loose& value, const Loose& from, double travel) {
  // Abs makes the travel count alike in both directions. The bound itself passes: from a start at
  // 300 um with a travel of 50000 um, 50300 and -49700 are accepted, while 50301 is refused.
  const Loose distance = Abs(value - from);
  if (!(distance > travel)) return {};
  return std::string(axis) + " " + value.LabelText() + " um lies " + distance.LabelText() +
         " um from the start, beyond the " + axis + " travel of " +
         Loose::Real(travel).LabelText() + " um";
}

}  // namespace

// The inner braces fill PathPoint in its declared order: focus, height, degree. All three are
// Loose, so a swapped pair would still compile and shift the travel check and the count.
RunStart RunStartOfMachine() {
  const MachineState& m = Machine();
  return {{m.CurFocus, m.CurHeight, m.CurDegree}, m.FocusSteps};
}

// Height is tested first and focus only when height passes, so a record beyond both is reported
// for height alone. The degree has no travel limit here.
std::string TravelProblem(long number, const PathPoint& point, const PathPoint& start,
                          const MarkingRunSettings& settings) {
  std::string beyond = BeyondTravel("height", point.height, start.height, settings.height_travel);
  if (beyond.empty())
    beyond = BeyondTravel("focus", point.focus, start.focus, settings.focus_travel);
  return beyond.empty() ? beyond : RecordProblem(number, beyond);
}

namespace {

// Takes the records one by one: the travel from the start and the focus counter, counted.
class Surveyor {
 public:
  Surveyor(const RunStart& start, const Loose& focus_adjust, const RunParameters& parameters,
           const MarkingRunSettings& settings)
      : start_(start),
        focus_adjust_(focus_adjust),
        settings_(settings),
        counter_(parameters, settings.rounding, start.at, start.focus_counter) {}

  // Records must come in path order, because counter_ carries its position and step counter from
  // one to the next. The travel check runs first, so a record out of reach is never counted.
  std::string Take(long number, const PolarValues& values) {
    const PathPoint point = RecordPoint(values, focus_adjust_);
    std::string problem = TravelProblem(number, point, start_.at, settings_);
    if (!problem.empty()) return problem;
    if (std::optional<double> beyond = counter_.Take(point)) {
      // The sign tells which end was passed: 32768 is reported against 32767, and -32769 against
      // -32768.
      const Loose limit = *beyond > 0 ? 32767 : -32768;
      return RecordProblem(number, "takes the focus step counter to " +
                                       Loose::Real(*beyond).LabelText() + ", beyond its limit of " +
                                       limit.LabelText());
    }
    return std::string();
  }
  RunCount Finish() { return counter_.Finish(); }

 private:
  // These three are references, so the caller's start, adjustment and settings must outlive the
  // Surveyor. Both survey functions keep it as a local, which ends before their arguments do.
  const RunStart& start_;
  const Loose& focus_adjust_;
  const MarkingRunSettings& settings_;
  RunCounter counter_;
};

}  // namespace

PathSurvey SurveyRunPath(const std::string& path, const RunStart& start, const Loose& focus_adjust,
                         const RunParameters& parameters, const MarkingRunSettings& settings) {
  PathSurvey survey;
  Surveyor surveyor(start, focus_adjust, parameters, settings);
  survey.problem = ReadEveryRecord(
      path, [&](long number, const PolarValues& values) { return surveyor.Take(number, values); },
      &survey.records);
  // Finish needs at least one record taken. An empty file already comes back as a problem, so that
  // holds here.
  if (survey.problem.empty()) survey.count = surveyor.Finish();
  return survey;
}

PathSurvey SurveyRunRecords(const std::vector<PolarValues>& records, const RunStart& start,
                            const Loose& focus_adjust, const RunParameters& parameters,
                            const MarkingRunSettings& settings) {
  PathSurvey survey;
  // Refused before a Surveyor exists, since Finish cannot run without a record.
  if (records.empty()) {
    survey.problem = std::string("point file ") + kAbcPath + " is empty";
    return survey;
  }
  Surveyor surveyor(start, focus_adjust, parameters, settings);
  for (const PolarValues& values : records) {
    // The increment comes before the call, so numbering starts at 1. On a refusal survey.records
    // holds the refused record's number, whereas SurveyRunPath leaves it at 0.
    survey.problem = surveyor.Take(++survey.records, values);
    if (!survey.problem.empty()) return survey;
  }
  survey.count = surveyor.Finish();
  return survey;
}

}  // namespace gm
