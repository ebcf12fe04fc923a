// The journal's start and end lines of an operator's command.
#include "panel/commands/journal_scope.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

#include "core/machine_state.h"
#include "files/paths.h"
#include "marking/marking_run.h"
#include "marking/point_records.h"
#include "pathdata/mark_deviation.h"
#include "ports/guard_link.h"
#include "ports/sim_station.h"
#include "ports/termination.h"

namespace gm {

namespace {

bool StopRequestedNow() {
  // -1 is the value the Esc key writes into StopRequested; any other value reads as no stop.
  return Machine().StopRequested.value() == -1;
}

// Null switches the measuring off: the constructor then takes no baseline and MeasureMarks returns
// at once.
std::shared_ptr<const SimulatedStation> g_station;

// Only a numeric 1 inverts the axis; a flag held as text counts as not inverted.
int Sign(const Loose& invert) {
  return !invert.IsText() && invert.ToDouble() == 1 ? -1 : 1;
}

// A command the end of the guard process stopped.
constexpr char kGuardEndedResult[] = "stopped: the guard ended";

std::string SignalEnding() {
  return "ended by signal " + std::to_string(TerminationSignal());
}

}  // namespace

void SetJournalStation(std::shared_ptr<const SimulatedStation> station) {
  g_station = std::move(station);
}

// The guard loss count is kept as a baseline, so a guard lost before this command is not given as
// the reason for its stop.
JournalScope::JournalScope(JournalOperation operation, const std::string& point_file)
    : run_(JournalStarted(operation, "", point_file)), guard_losses_(GuardLosses()) {
  if (!g_station) return;
  const MachineState& m = Machine();
  // Marks below this index belong to earlier commands: with 40 marks already made, measuring
  // starts at index 40.
  marks_from_ = g_station->marks().size();
  // The plan's focus is the record's radius: the machine's focus less the adjustment.
  calibration_.at = {m.CurDegree.ToDouble(), m.CurHeight.ToDouble(),
                     m.CurFocus.ToDouble() - m.FocusAdjust.ToDouble()};
  // The motor steps are read together with the machine position above, before the command moves
  // anything; the two tie steps to machine units.
  for (int a = 0; a < 3; ++a) calibration_.steps[a] = g_station->position(static_cast<SimAxis>(a));
}

// The largest deviation of the marks made since the command began from the point file's plan.
void JournalScope::MeasureMarks() {
  if (!g_station || g_station->marks().size() <= marks_from_) return;
  std::vector<GirdlePoint> plan;
  const std::string problem =
      ReadEveryRecord(MapWindowsPath(kAbcPath), [&](long, const PolarValues& r) {
        plan.push_back({r.angle, r.height, r.radius});
        return std::string();
      });
  // A plan that cannot be read, or has no records, leaves the deviation unset.
  if (!problem.empty() || plan.empty()) return;
  const MachineState& m = Machine();
  StationScale scale;
  scale.steps_per_unit = {kHalfStepsPerDegree, m.HeightStepsPerMicron.ToDouble(),
                          static_cast<double>(m.FocusStepsPerMicron.value())};
  scale.sign = {Sign(m.RotInvert), Sign(m.HeightInvert), Sign(m.FocusInvert)};
  // The rotation offset turns the spindle through the whole path without the degree counting it.
  const double offset = Sign(m.RotInvert) * m.RotOffsetSteps.ToDouble();
  // The plan is moved into the comparison and must not be used below this line.
  PlanDeviation against(std::move(plan));
  const auto& marks = g_station->marks();
  for (size_t i = marks_from_; i < marks.size(); ++i) {
    const SimMark& k = marks[i];
    against.Take(StationToMachine(scale, calibration_,
                                  {static_cast<double>(k.rotation), static_cast<double>(k.height),
                                   static_cast<double>(k.focus)},
                                  offset));
  }
  const DeviationSummary d = against.Summary();
  // With nothing measured the field stays unset, which keeps it apart from a true 0.00.
  if (d.measured == 0) return;
  char text[32];
  // The worse of two axes is kept: height 1.20 and focus 3.45 give "3.45". Rotation does not
  // enter.
  std::snprintf(text, sizeof text, "%.2f", std::max(d.height.largest, d.focus.largest));
  end_.deviation_um = text;
}

JournalScope::~JournalScope() {
  try {
    // A result set by the handler wins. Otherwise the order of tests decides: an error in flight
    // comes before a signal, and a signal before a stop request, so a command with both of these
    // is journaled as ended by the signal.
    if (!result_set_) {
      if (std::uncaught_exceptions() > 0)
        end_.result = "failed: ended by an error";
      else if (TerminationNoticed())
        end_.result = SignalEnding();
      else if (StopRequestedNow())
        end_.result = GuardLosses() != guard_losses_ ? kGuardEndedResult : "stopped";
      else
        end_.result = "completed";
    }
    JournalEnded(run_, end_);
  } catch (...) {
    // The journal never turns a command's end into a failure.
  }
}

// Only stores the words; the destructor writes the row, so a later call would replace them.
void JournalScope::Refused(const std::string& reason) {
  end_.result = "refused: " + reason;
  result_set_ = true;
}

void JournalScope::Failed(const std::string& reason) {
  end_.result = "failed: " + reason;
  result_set_ = true;
}

// Leaves result_set_ alone, so the destructor still works out how the operation ended.
void JournalScope::SetLaserOnSeconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  end_.laser_on_s = text;
}

// Call it after the run has returned, since it reads the last run's outcome.
void JournalScope::TakeMarkingOutcome() {
  const MarkingRunOutcome& o = LastMarkingRunOutcome();
  result_set_ = true;
  MeasureMarks();
  if (o.records > 0) end_.records = std::to_string(o.records);
  // The records the laser reached: a frame fires none, a stop the ones up to the record it cut.
  const bool fired = o.laser_on_s > 0;
  // Both ends count: a completed run from record 4 to 10 gives 7 marks, and one stopped at record
  // 6 gives 3. A stop before the first record would go negative and is held at 0.
  if (o.end == MarkingRunOutcome::End::Completed)
    end_.marks = std::to_string(fired ? o.records - o.first_record + 1 : 0);
  else if (o.end == MarkingRunOutcome::End::Stopped)
    end_.marks = std::to_string(fired ? std::max(0L, o.stopped_at - o.first_record + 1) : 0);
  // A refused or failed run leaves the laser time unset.
  if (o.end == MarkingRunOutcome::End::Completed || o.end == MarkingRunOutcome::End::Stopped) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", o.laser_on_s);
    end_.laser_on_s = seconds;
  }
  switch (o.end) {
    case MarkingRunOutcome::End::Refused:
      end_.result = "refused: " + o.problem;
      return;
    case MarkingRunOutcome::End::Failed:
      end_.result = "failed: " + o.problem;
      return;
    case MarkingRunOutcome::End::Completed:
      end_.result = "completed";
      return;
    case MarkingRunOutcome::End::Stopped: {
      // The stop's text is kept in brackets after a signal, but a lost guard replaces it.
      const std::string at = StoppedRunText(o);
      if (TerminationNoticed())
        end_.result = SignalEnding() + " (" + at + ")";
      else
        end_.result = GuardLosses() != guard_losses_ ? kGuardEndedResult : at;
      return;
    }
  }
}

}  // namespace gm
