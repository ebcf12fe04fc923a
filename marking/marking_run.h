// RunMarking: the automatic marking pass over the polar point file "c:\tesk3d\abc.txt"; the
// same pass with the laser held off at the port (a frame), and the pass resumed at a record.
#pragma once

#include <optional>
#include <string>

namespace gm {

// The whole path, from its first record. Before the first step it removes the resume offer of an
// earlier stop (this run's place is its own; a run killed mid-way leaves none); a stop writes one
// for the record it cut.
void RunMarking();
// The whole path as RunMarking makes it, with the laser held off by the port's interlock for this
// run only: the motors move as in a run, no laser-on byte reaches the machine. It leaves the
// resume offer as it stands. The delay's pass time is the frame's (SetFramePassTime) meanwhile.
void RunFrame();
// The status line of a frame while a run would show "LASER ON!!!": the laser indicator Label6
// stays hidden meanwhile.
extern const char* const kFramingStatus;
// The path from record `record` on: positions where the whole run stands at that record, then
// marks to the end and returns as a run does. The segments are planned as the whole run plans
// them, so they make the same steps; with `start_degree` (where the stopped run started) the
// final rotation turns back there, and the run ends where the whole run ends.
void RunMarkingFrom(long record, std::optional<double> start_degree = std::nullopt);

// The pass time of the delay during a frame, in nanoseconds (0: free-running); none: the one set.
void SetFramePassTime(std::optional<double> nanoseconds);

// How the last run ended, for the journal.
struct MarkingRunOutcome {
  enum class End { Refused, Completed, Stopped, Failed };
  // Where a stop found the run: before the laser came on, on the path, or once the path was
  // marked whole, in the return or the final rotation (the axes then stand where it found them).
  enum class Phase { None, Positioning, Path, Return };
  End end = End::Refused;
  Phase stopped_in = Phase::None;
  long first_record = 1;
  long records = 0;            // in the point file
  long stopped_at = 0;         // the record a stop cut (where a resume starts)
  double laser_on_s = 0;       // seconds with the laser bit at its on level (0 for a frame)
  std::string problem;         // why it was refused or failed
  std::string resume_problem;  // the resume offer could not be written or removed
};
const MarkingRunOutcome& LastMarkingRunOutcome();
// A stopped run in words: "stopped during positioning", "stopped at record 12 of 340" (the
// record a resume starts at), "stopped during the return".
std::string StoppedRunText(const MarkingRunOutcome& outcome);

// What kept the last RunMarking from marking its whole path (a point file that is missing,
// unreadable, empty or holds a bad record), in the plain words it left in Label7; empty when the
// run ended normally or by a stop request.
const std::string& MarkingRunProblem();
// Back to the state of a new process: no problem kept, no run in progress, the run's settings
// (rounding, travel, the frame's pass time) at their defaults.
void ResetMarkingRunState();

}  // namespace gm
