// The marking run: offset, positioning on the first record, the laser-on path record by record,
// laser off, the return by the step counters, the final rotation and the offset taken back.
#include "marking/marking_run.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "core/machine_state.h"
#include "files/paths.h"
#include "files/runtime_error.h"
#include "marking/marking_progress.h"
#include "marking/path_check.h"
#include "marking/point_records.h"
#include "marking/resume_file.h"
#include "marking/run_motion.h"
#include "marking/run_settings.h"
#include "marking/segment_motion.h"
#include "marking/segment_plan.h"
#include "motion/console_stop.h"
#include "motion/delay.h"
#include "motion/rotation_move.h"
#include "motion/show_position.h"
#include "ports/ports.h"
#include "toolkit/status_line.h"
#include "toolkit/toolkit.h"

namespace gm {

const char* const kFramingStatus = "Framing in Progress... LASER HELD OFF";

namespace {

std::string g_problem;
MarkingRunOutcome g_outcome;
std::optional<double> g_frame_pass_time;

enum class RunKind { Mark, Frame, Resume };

// The frame's hold on the laser and its pass time, from the start of the frame to its return.
struct FrameScope {
  explicit FrameScope(bool frame) : frame_(frame) {
    if (!frame_) return;
    BeginRunLaserHold();
    if (g_frame_pass_time) {
      marking_pass_time_ = PassTime();
      restore_ = true;
      SetPassTime(*g_frame_pass_time);
    }
  }
  ~FrameScope() {
    if (!frame_) return;
    if (restore_) SetPassTime(marking_pass_time_);
    EndRunLaserHold();
  }
  FrameScope(const FrameScope&) = delete;
  FrameScope& operator=(const FrameScope&) = delete;

 private:
  bool frame_;
  bool restore_ = false;
  double marking_pass_time_ = 0;
};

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
// the path made are no position); `offset` the half-steps of the rotation offset still applied.
Loose CountedDegree(const PathPoint& start, const SegmentSteps& positioning, const Loose& offset) {
  const MachineState& m = Machine();
  const Loose per_turn = Round(m.StepsPerDegree * 360);
  Loose steps = offset + positioning.rotation.s + CoordinateSteps(m.RotSteps, m.RotInvert);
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
  long first_number;      // the record the path starts from
  // The record a stop cut: the last one whose segment was made whole, and its point; a resume
  // starts there, so that only the cut segment is marked again.
  long cut_number;
  PathPoint cut_point;
  std::chrono::steady_clock::time_point laser_on{};
  bool frame = false;  // the laser held off at the port for the whole path
};

// The path with the laser on, from the first record to the end of the data, a stop request or a
// record that cannot be read or run; true when a record could not.
bool MarkPath(RecordReader& file, PathRun* run) {
  MachineState& m = Machine();
  // A frame switches the laser bit as a run does, but the port holds it off: the panel shows no
  // laser that does not fire.
  Status(run->frame ? kFramingStatus : "Marking in Progress... LASER ON!!!  ");
  SwitchLaserOnForPath([run] {
    if (!run->frame) SetVisible(ControlId::Label6, true);
    RepaintNow();
    run->laser_on = std::chrono::steady_clock::now();
  });
  if (StepStopAsked()) {  // a STOP in the dwell: the laser is held off, the run stops here
    InterruptSequence();
    return false;
  }

  PolarValues values;
  for (long number = run->first_number + 1;; ++number) {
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
    // A stop seen inside the segment cut it; seen only at the yield below, it came after it.
    if (m.StopRequested.value() != -1) {
      run->cut_number = number;
      run->cut_point = record;
    }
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

const MarkingRunOutcome& LastMarkingRunOutcome() {
  return g_outcome;
}

std::string StoppedRunText(const MarkingRunOutcome& outcome) {
  switch (outcome.stopped_in) {
    case MarkingRunOutcome::Phase::Positioning:
      return "stopped during positioning";
    case MarkingRunOutcome::Phase::Return:
      return "stopped during the return";
    default:
      return "stopped at record " + std::to_string(outcome.stopped_at) + " of " +
             std::to_string(outcome.records);
  }
}

void SetFramePassTime(std::optional<double> nanoseconds) {
  g_frame_pass_time = nanoseconds;
}

void ResetMarkingRunState() {
  g_problem.clear();
  g_outcome = {};
  g_frame_pass_time.reset();
  CurrentMarkingProgress() = {};
  CurrentMarkingRunSettings() = {};
}

namespace {

// Where a resumed run positions: where the whole run stands at its record, that is on the first
// record as the whole run positions there (`onto_first`), then the planned segments it skips
// (signed half-steps). The record's own point can lie half-steps off that (per-segment rounding
// loses a fraction in every segment). The spindle goes the way a move from degree to degree goes:
// within the turn, the other way round beyond 270 degrees.
SegmentSteps WholeRunPositioning(const SegmentSteps& onto_first, const Loose& rotation,
                                 const Loose& height, const Loose& focus) {
  const auto move = [](const Loose& s) { return AxisMove{s, Abs(s), s > 0 ? 0 : 1}; };
  const double per_turn = Round(Machine().StepsPerDegree * 360).ToDouble();
  double turn = (onto_first.rotation.s + rotation).ToDouble();
  if (per_turn > 0) {
    turn = std::fmod(turn, per_turn);
    if (turn < 0) turn += per_turn;
    if (turn > per_turn * 270 / 360) turn -= per_turn;
  }
  return {move(Loose::Real(turn)), move(onto_first.height.s + height),
          move(onto_first.focus.s + focus)};
}

void RunPath(RunKind kind, long from, std::optional<double> whole_run_start = std::nullopt) {
  MachineState& m = Machine();
  g_problem.clear();
  g_outcome = {};
  g_outcome.first_record = from;
  const std::string path = MapWindowsPath(kAbcPath);
  const MarkingRunSettings settings = CurrentMarkingRunSettings();

  // The whole file is read, checked and counted before anything moves: a path that cannot be
  // run is never started.
  const RunStart start = RunStartOfMachine();
  PathSurvey survey = SurveyRunPath(path, start, m.FocusAdjust, RunParametersOfMachine(), settings);
  if (survey.problem.empty() && from > survey.records)
    survey.problem = std::string("point file ") + kAbcPath + " has " +
                     std::to_string(survey.records) + " records, none numbered " +
                     std::to_string(from);
  g_outcome.records = survey.records;
  if (!survey.problem.empty()) {
    g_outcome.problem = survey.problem;
    ReportProblem(survey.problem + " - nothing marked");
    return;
  }
  const std::string fingerprint = kind == RunKind::Frame ? "" : PointFileFingerprint(path);
  // A run that starts takes the place of an earlier stop's offer, before its first step: a run
  // killed on the way leaves no offer that claims its place. An offer that cannot be removed
  // would have a resume mark again what this run marks: nothing moves.
  if (kind != RunKind::Frame && !RemoveResumeOffer(&g_outcome.resume_problem)) {
    g_outcome.problem = g_outcome.resume_problem + " (the offer of an earlier stop)";
    ReportProblem(g_outcome.problem + " - nothing marked");
    return;
  }
  ProgressKeeper progress(std::move(survey));
  FrameScope frame(kind == RunKind::Frame);

  m.StopRequested = 0;
  if (StepStopAsked()) m.StopRequested = -1;  // a STOP of the console holds for the operation
  SetVisible(ControlId::Label7, true);
  Status("Marking in Progress... Adjusting Initial Position");
  OffsetMove(true);

  std::string problem;
  std::unique_ptr<RecordReader> file = OpenPointFile(path, &problem);
  const Loose start_degree = whole_run_start ? Loose::Real(*whole_run_start) : m.CurDegree;
  PathPoint last{m.CurFocus, m.CurHeight, m.CurDegree};
  PolarValues values;
  if (file && ReadPolarRecord(*file, 1, &values, &problem) == RecordRead::End)
    problem = std::string("point file ") + kAbcPath + " is empty";
  if (problem.empty()) problem = TravelProblem(1, FormPoint(values), start.at, settings);
  // A resumed path is planned from the first record as the whole run plans it; its segments up
  // to the record it starts at are planned, not made.
  SegmentPlanner planner(settings.rounding, FormPoint(values));
  PathPoint first = FormPoint(values);
  const PathPoint first_record = first;
  Loose skipped_rotation = 0, skipped_height = 0, skipped_focus = 0;  // half-steps, signed
  for (long number = 2; problem.empty() && number <= from; ++number) {
    if (ReadPolarRecord(*file, number, &values, &problem) == RecordRead::End)
      problem = RecordProblem(number, "is missing");
    if (!problem.empty()) break;
    first = FormPoint(values);
    problem = TravelProblem(number, first, start.at, settings);
    const SegmentSteps planned = planner.Next(first, StepScalesOfMachine());
    skipped_rotation = skipped_rotation + planned.rotation.s;
    skipped_height = skipped_height + planned.height.s;
    skipped_focus = skipped_focus + planned.focus.s;
  }
  if (!problem.empty()) {
    // Gone or changed since the check; only the offset has moved, the laser is untouched.
    OffsetMove(false);
    g_outcome.end = MarkingRunOutcome::End::Failed;
    g_outcome.problem = problem;
    ReportProblem(problem + " - nothing marked");
    return;
  }

  // Positioning on the first record, one axis after the other, laser off. A STOP from the
  // console ends it at the next step: the laser never comes on, and the run ends as a stopped
  // run, the axes where the steps made left them.
  SegmentSteps positioning =
      from > 1 ? WholeRunPositioning(LiteralSteps(last, first_record, StepScalesOfMachine()),
                                     skipped_rotation, skipped_height, skipped_focus)
               : LiteralSteps(last, first, StepScalesOfMachine());
  const bool stopped_positioning = !PositioningMove(&positioning, [](int axis) {
    Status(axis == 1   ? "Marking in Progress... Adjusting Position"
           : axis == 2 ? "Marking in Progress... Adjusting Height"
                       : "Marking in Progress... Adjusting Focus");
  });
  if (!stopped_positioning) TakePosition(first);
  ZeroStepCounters();
  // A resumed run counts its steps from the first record, as the whole run would stand at this
  // one: its return brings the axes back where the whole run's return brings them, and its final
  // rotation ends it where the whole run ends.
  m.RotSteps = CoordinateSteps(skipped_rotation, m.RotInvert);
  m.HeightSteps = CoordinateSteps(skipped_height, m.HeightInvert);
  m.FocusSteps = CoordinateSteps(skipped_focus, m.FocusInvert);
  SegmentSteps counted_from = positioning;  // the counters' origin, from the run's start
  counted_from.rotation.s = positioning.rotation.s - skipped_rotation;
  counted_from.height.s = positioning.height.s - skipped_height;
  counted_from.focus.s = positioning.focus.s - skipped_focus;
  if (!stopped_positioning) CurrentMarkingProgress().record = from;

  PathRun run{std::move(planner),    start.at, settings, first, 0, from, from, first, {},
              kind == RunKind::Frame};
  bool read_failed = false;
  if (stopped_positioning) {
    run.last = last;
  } else {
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
    if (kind != RunKind::Frame)
      g_outcome.laser_on_s =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - run.laser_on).count();
  }
  file.reset();
  last = run.last;

  Status("Going to Initial Position");
  const bool stopped = m.StopRequested.value() != 0 || read_failed;
  // A STOP, or an Esc typed meanwhile, ends the return and the final rotation at the next step:
  // the axes stay where it found them, the offset is not taken back.
  const uint64_t stops_before_return = StopsTakenBetweenYields();
  const auto stopped_in_return = [stops_before_return] {
    TakeEscTypedMeanwhile();
    return StopsTakenBetweenYields() != stops_before_return;
  };
  bool return_cut = false;
  if (!stopped) return_cut = !ReturnByCounters(stopped_in_return);

  // After a stop the axes stand short of the record, or between records: the panel shows, and
  // the close saves, what the steps made say.
  TakePosition(last);
  if (stopped || return_cut) {
    TakeCountedHeightAndFocus(start.at, counted_from);
    ShowPosition();
  }
  const AxisMove back = RotationMove(last.degree, start_degree);
  // After a stop the spindle also makes up what its cut-short segment left undone, so that it
  // ends where CurDegree says.
  const Loose turn = back.s + run.rotation_undone;
  if (!return_cut) {
    Status(stopped ? "Marking Interrupted - Stopped" : "Marking OVER");
    return_cut = !(FinalRotation(turn, stopped_in_return) == turn);
  }
  const Loose offset_kept = return_cut ? Loose(m.RotOffsetSteps) : Loose(0);
  if (stopped || return_cut) {
    TakeCountedHeightAndFocus(start.at, counted_from);
    m.CurDegree = CountedDegree(start.at, counted_from, offset_kept);
  } else {
    // Near 0 (within 0.2 degree either side) shows as 0; further below 0 is left to
    // ShowPosition, which brings it into the turn.
    m.CurDegree = Round(m.CurDegree + back.s / m.StepsPerDegree, 1);
    if (m.CurDegree < 0.2 && m.CurDegree > -0.2) m.CurDegree = 0;
  }
  ShowPosition();
  if (!return_cut) OffsetMove(false);

  if (read_failed) {
    g_outcome.end = MarkingRunOutcome::End::Failed;
    g_outcome.problem = g_problem;
    ReportProblem("Marking stopped, " + g_problem + " - LASER OFF");
  } else if (return_cut && !stopped) {
    // The path was marked whole; the machine is not back where a run ends, and the line says so.
    g_outcome.end = MarkingRunOutcome::End::Stopped;
    g_outcome.stopped_in = MarkingRunOutcome::Phase::Return;
    g_outcome.stopped_at = g_outcome.records;
    Status("Marking Interrupted - Stopped during the return");
  } else {
    g_outcome.end = stopped ? MarkingRunOutcome::End::Stopped : MarkingRunOutcome::End::Completed;
    if (stopped)
      g_outcome.stopped_in = stopped_positioning ? MarkingRunOutcome::Phase::Positioning
                                                 : MarkingRunOutcome::Phase::Path;
    SetVisible(ControlId::Label7, false);
    RepaintNow();
  }
  if (stopped && !read_failed) {
    g_outcome.stopped_at = run.cut_number;
    // The offer for what is left; a frame marked nothing and offers nothing.
    if (kind != RunKind::Frame && !fingerprint.empty()) {
      const ResumeOffer offer{run.cut_number, run.cut_point.degree.ToDouble(), g_outcome.records,
                              fingerprint, start_degree.ToDouble()};
      if (!WriteResumeOffer(offer, &g_outcome.resume_problem))
        std::fprintf(stderr, "girdlemark: the run cannot be resumed: %s\n",
                     g_outcome.resume_problem.c_str());
    }
  }
  ZeroStepCounters();
}

}  // namespace

void RunMarking() {
  RunPath(RunKind::Mark, 1);
}

void RunFrame() {
  RunPath(RunKind::Frame, 1);
}

void RunMarkingFrom(long record, std::optional<double> start_degree) {
  RunPath(RunKind::Resume, record < 1 ? 1 : record, start_degree);
}

}  // namespace gm
