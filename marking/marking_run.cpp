// The marking run: offset, positioning on the first record, the laser-on path record by record,
// laser off, the return by the step counters, the final rotation and the offset taken back.
#include "marking/marking_run.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/machine_state.h"
#include "marking/marking_progress.h"
#include "marking/path_check.h"
#include "marking/point_records.h"
#include "marking/run_motion.h"
#include "marking/run_settings.h"
#include "marking/segment_motion.h"
#include "marking/segment_plan.h"
#include "motion/rotation_move.h"
#include "motion/show_position.h"
#include "platform/paths.h"
#include "platform/runtime_error.h"
#include "platform/status_line.h"
#include "platform/toolkit.h"

namespace gm {

namespace {

std::string g_problem;

void Status(const char* caption) {
  SetCaption(ControlId::Label7, caption);
  RepaintNow();
}

// The problem stays on the status line after the run.
void ReportProblem(const std::string& text) {
  g_problem = text;
  ShowErrorStatus(text);
}

PathPoint FormPoint(const PolarValues& record) {
  return RecordPoint(record, Machine().FocusAdjust);
}

void TakePosition(const PathPoint& point) {
  MachineState& m = Machine();
  m.CurDegree = point.degree;
  m.CurHeight = point.height;
  m.CurFocus = point.focus;
  ShowPosition();
}

// Half-steps an axis made the way its coordinate grows, from its step counter: an inverted axis
// counts down as its coordinate grows.
Loose CoordinateSteps(const Loose& counter, const Loose& invert) {
  return invert == 1 ? -counter : counter;
}

// `from` moved by `steps` half-steps of `per_unit` half-steps each unit; three decimals keep every
// half-step of the machine's scales and drop the binary residue of the division.
Loose MovedBy(const Loose& from, const Loose& steps, const Loose& per_unit) {
  if (steps == 0 || per_unit == 0) return from;
  return Round(from + steps / per_unit, 3);
}

// Where height and focus stand, counted from the steps made since the run started: the
// positioning's, then the counters' from the first record on (jogs made meanwhile included).
void TakeCountedHeightAndFocus(const PathPoint& start, const SegmentSteps& positioning) {
  MachineState& m = Machine();
  m.CurHeight =
      MovedBy(start.height, positioning.height.s + CoordinateSteps(m.HeightSteps, m.HeightInvert),
              m.HeightStepsPerMicron);
  m.CurFocus =
      MovedBy(start.focus, positioning.focus.s + CoordinateSteps(m.FocusSteps, m.FocusInvert),
              m.FocusStepsPerMicron);
}

// The spindle's degree counted the same way, within half a turn of the start degree (the turns
// the path made are no position).
Loose CountedDegree(const PathPoint& start, const SegmentSteps& positioning) {
  const MachineState& m = Machine();
  const Loose per_turn = Round(m.StepsPerDegree * 360);
  Loose steps = positioning.rotation.s + CoordinateSteps(m.RotSteps, m.RotInvert);
  if (per_turn > 0) steps = steps - per_turn * Round(steps / per_turn);
  return MovedBy(start.degree, steps, m.StepsPerDegree);
}

void LaserOff(int latch_cycles) {
  SwitchLaserOffLatched(latch_cycles);
  SetVisible(ControlId::Label6, false);
  RepaintNow();
}

// The run's progress for the monitor: on from the check until the run returns, however it ends.
struct ProgressKeeper {
  explicit ProgressKeeper(PathSurvey&& survey) {
    MarkingProgress& p = CurrentMarkingProgress();
    p.running = true;
    p.record = 0;
    p.total = survey.records;
    p.started = std::chrono::steady_clock::now();
    p.passes_at_record =
        std::make_shared<const std::vector<uint64_t>>(std::move(survey.count.passes_at_record));
    p.total_passes = survey.count.passes;
  }
  ~ProgressKeeper() { CurrentMarkingProgress().running = false; }
  ProgressKeeper(const ProgressKeeper&) = delete;
  ProgressKeeper& operator=(const ProgressKeeper&) = delete;
};

// The path as the run makes it: the segments planned from the first record, the travel measured
// from where the run started.
struct PathRun {
  SegmentPlanner planner;
  PathPoint start;
  MarkingRunSettings settings;
  PathPoint last;         // the last record reached
  Loose rotation_undone;  // the spindle's half-steps a stop left undone in its segment
};

// The path with the laser on, from the first record to the end of the data, a stop request or a
// record that cannot be read or run; true when a record could not.
bool MarkPath(RecordReader& file, PathRun* run) {
  MachineState& m = Machine();
  Status("Marking in Progress... LASER ON!!!  ");
  SwitchLaserOnForPath([] {
    SetVisible(ControlId::Label6, true);
    RepaintNow();
  });

  PolarValues values;
  for (long number = 2;; ++number) {
    RecordRead read = ReadPolarRecord(file, number, &values, &g_problem);
    if (read == RecordRead::End) return false;
    PathPoint record;
    if (read == RecordRead::Record) {
      record = FormPoint(values);
      g_problem = TravelProblem(number, record, run->start, run->settings);
    }
    if (!g_problem.empty()) {
      // The file changed under the run (a record unreadable, or now beyond the travel): end it
      // as a stop request ends it.
      InterruptSequence();
      return true;
    }
    run->rotation_undone = MoveSegment(run->planner.Next(record, StepScalesOfMachine()));
    TakePosition(record);
    run->last = record;
    CurrentMarkingProgress().record = number;
    YieldToEvents();
    if (m.StopRequested.value() == -1) {
      InterruptSequence();
      return false;
    }
  }
}

}  // namespace

const std::string& MarkingRunProblem() {
  return g_problem;
}

void ResetMarkingRunState() {
  g_problem.clear();
  CurrentMarkingProgress() = {};
  CurrentMarkingRunSettings() = {};
}

void RunMarking() {
  MachineState& m = Machine();
  g_problem.clear();
  const std::string path = MapWindowsPath(kAbcPath);
  const MarkingRunSettings settings = CurrentMarkingRunSettings();

  // The whole file is read, checked and counted before anything moves: a path that cannot be
  // run is never started.
  const RunStart start = RunStartOfMachine();
  PathSurvey survey = SurveyRunPath(path, start, m.FocusAdjust, RunParametersOfMachine(), settings);
  if (!survey.problem.empty()) {
    ReportProblem(survey.problem + " - nothing marked");
    return;
  }
  ProgressKeeper progress(std::move(survey));

  m.StopRequested = 0;
  SetVisible(ControlId::Label7, true);
  Status("Marking in Progress... Adjusting Initial Position");
  OffsetMove(true);

  std::string problem;
  std::unique_ptr<RecordReader> file = OpenPointFile(path, &problem);
  const Loose start_degree = m.CurDegree;
  PathPoint last{m.CurFocus, m.CurHeight, m.CurDegree};
  PolarValues values;
  if (file && ReadPolarRecord(*file, 1, &values, &problem) == RecordRead::End)
    problem = std::string("point file ") + kAbcPath + " is empty";
  if (problem.empty()) problem = TravelProblem(1, FormPoint(values), start.at, settings);
  if (!problem.empty()) {
    // Gone or changed since the check; only the offset has moved, the laser is untouched.
    OffsetMove(false);
    ReportProblem(problem + " - nothing marked");
    return;
  }
  const PathPoint first = FormPoint(values);

  // Positioning on the first record, one axis after the other, laser off.
  const SegmentSteps positioning = LiteralSteps(last, first, StepScalesOfMachine());
  PositioningMove(positioning, [](int axis) {
    Status(axis == 1   ? "Marking in Progress... Adjusting Position"
           : axis == 2 ? "Marking in Progress... Adjusting Height"
                       : "Marking in Progress... Adjusting Focus");
  });
  TakePosition(first);
  ZeroStepCounters();
  CurrentMarkingProgress().record = 1;

  PathRun run{SegmentPlanner(settings.rounding, first), start.at, settings, first, 0};
  bool read_failed = false;
  try {
    read_failed = MarkPath(*file, &run);
    file.reset();
    Status("Marking Over ... LASER OFF");
    LaserOff(2);
  } catch (...) {
    // Whatever failed, the laser does not stay on: off first, then the failure goes on.
    ResumeNext([] { LaserOff(2); });
    throw;
  }
  last = run.last;

  Status("Going to Initial Position");
  const bool stopped = m.StopRequested.value() != 0 || read_failed;
  if (!stopped) ReturnByCounters();

  // After a stop the axes stand short of the record, or between records: the panel shows, and
  // the close saves, what the steps made say.
  TakePosition(last);
  if (stopped) {
    TakeCountedHeightAndFocus(start.at, positioning);
    ShowPosition();
  }
  const AxisMove back = RotationMove(last.degree, start_degree);
  // After a stop the spindle also makes up what its cut-short segment left undone, so that it
  // ends where CurDegree says.
  const Loose turn = back.s + run.rotation_undone;
  Status(stopped ? "Marking Interrupted - Stopped" : "Marking OVER");
  FinalRotation(turn);
  if (stopped) {
    m.CurDegree = CountedDegree(start.at, positioning);
  } else {
    // Near 0 (within 0.2 degree either side) shows as 0; further below 0 is left to
    // ShowPosition, which brings it into the turn.
    m.CurDegree = Round(m.CurDegree + back.s / m.StepsPerDegree, 1);
    if (m.CurDegree < 0.2 && m.CurDegree > -0.2) m.CurDegree = 0;
  }
  ShowPosition();
  OffsetMove(false);

  if (read_failed) {
    ReportProblem("Marking stopped, " + g_problem + " - LASER OFF");
  } else {
    SetVisible(ControlId::Label7, false);
    RepaintNow();
  }
  ZeroStepCounters();
}

}  // namespace gm
