// Mirroring a published record into the console's process.
#include "console/console_mirror.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "core/machine_state.h"
#include "marking/marking_progress.h"
#include "marking/run_settings.h"
#include "marking/segment_plan.h"

namespace gm {

bool PublishedStation::mark(uint64_t i, SimMark* out) const {
  if (i >= r_->marks_total || r_->marks_total - i > kMarkRingSize) return false;
  const StatusMark& m = r_->marks[i % kMarkRingSize];
  *out = {m.rotation, m.height, m.focus};
  return true;
}

namespace {

// Beyond these no panel publishes a value: the machine's numbers (degrees, microns, half-steps,
// scales) stay far below them, and every sum or product the console makes of them stays finite.
constexpr double kLargestMachineNumber = 1e15;
constexpr double kSmallestScale = 1e-6, kLargestScale = 1e6;  // half-steps per unit
// A point file of more records would be some fifty gigabytes.
constexpr int64_t kMostRecords = INT32_MAX;
// The last millisecond of 2199: the system clock's nanoseconds reach 2262.
constexpr int64_t kLatestUnixMs = 7258118399999;

bool MachineNumber(double v) {
  return std::isfinite(v) && std::fabs(v) <= kLargestMachineNumber;
}

}  // namespace

std::string RecordProblem(const StatusRecord& r) {
  const struct {
    const char* name;
    double value;
  } numbers[] = {
      {"degree", r.degree},
      {"height", r.height},
      {"focus", r.focus},
      {"focus adjust", r.focus_adjust},
      {"jog speed", r.jog_speed_index},
      {"jog steps", r.jog_steps},
      {"steps per degree", r.steps_per_unit[0]},
      {"height steps per micron", r.steps_per_unit[1]},
      {"focus steps per micron", r.steps_per_unit[2]},
      {"rotation offset", r.rot_offset_steps},
      {"height travel", r.height_travel},
      {"focus travel", r.focus_travel},
      {"pass time", r.pass_time_ns},
  };
  for (const auto& n : numbers)
    if (!MachineNumber(n.value)) return std::string("the ") + n.name + " is no machine's number";
  if (r.pass_time_ns < 0) return "a negative pass time";
  // A scale is 0 before the parameters are read, else some half-steps per unit.
  for (double per_unit : r.steps_per_unit)
    if (per_unit != 0 &&
        (std::fabs(per_unit) < kSmallestScale || std::fabs(per_unit) > kLargestScale))
      return "a scale no machine has";
  for (int32_t sign : r.sign)
    if (sign < -1 || sign > 1) return "an axis sign other than 1 or -1";
  if (r.focus_steps < INT16_MIN || r.focus_steps > INT16_MAX)
    return "the focus step counter beyond 16 bits";
  if (r.segment_rounding != static_cast<int32_t>(SegmentRounding::PerSegment) &&
      r.segment_rounding != static_cast<int32_t>(SegmentRounding::Carried))
    return "an unknown segment rounding";

  if (r.running_count > sizeof r.running) return "more operations running than the block holds";
  for (uint32_t i = 0; i < r.running_count; ++i)
    if (r.running[i] < 1 || r.running[i] > 1 + static_cast<int>(Activity::Framing))
      return "an operation that does not exist";

  if (r.total < 0 || r.total > kMostRecords || r.record < 0 || r.record > kMostRecords ||
      (r.total > 0 && r.record > r.total))
    return "a record count out of range";
  if (r.passes_at_record > r.total_passes) return "more passes made than the run has";
  if (r.run_started_ns < 0 || r.published_ns < 0) return "a time before the clock's start";

  for (const StatusCaption& c : r.captions) {
    if (c.unix_ms < 0 || c.unix_ms > kLatestUnixMs) return "a caption's time out of range";
    if (c.error > 1) return "a caption neither error nor message";
    if (std::memchr(c.text, '\0', sizeof c.text) == nullptr) return "a caption without its end";
  }
  return "";
}

bool MirrorRecord(const StatusRecord& r) {
  if (!RecordProblem(r).empty()) return false;

  MachineState& m = Machine();
  m.CurDegree = Loose::Real(r.degree);
  m.CurHeight = Loose::Real(r.height);
  m.CurFocus = Loose::Real(r.focus);
  m.FocusAdjust = Loose::Real(r.focus_adjust);
  m.JogSpeedIndex = Loose::Real(r.jog_speed_index);
  m.JogSteps = Loose::Real(r.jog_steps);
  m.StepsPerDegree = Loose::Real(r.steps_per_unit[0]);
  m.HeightStepsPerMicron = Loose::Real(r.steps_per_unit[1]);
  m.FocusStepsPerMicron = Loose::Real(r.steps_per_unit[2]);
  m.RotInvert = Loose::Real(r.sign[0] < 0 ? 1 : 0);
  m.HeightInvert = Loose::Real(r.sign[1] < 0 ? 1 : 0);
  m.FocusInvert = Loose::Real(r.sign[2] < 0 ? 1 : 0);
  m.RotOffsetSteps = Loose::Real(r.rot_offset_steps);
  m.FocusSteps = static_cast<int>(r.focus_steps);  // the travel check's start counter
  // The panel's run settings, for a check of a path as the panel's run would check it; a record
  // with none (all zero) leaves the defaults.
  if (r.height_travel > 0 && r.focus_travel > 0) {
    MarkingRunSettings& settings = CurrentMarkingRunSettings();
    settings.height_travel = r.height_travel;
    settings.focus_travel = r.focus_travel;
    settings.rounding = static_cast<SegmentRounding>(r.segment_rounding);
  }
  // The laser's bit as the routines hold it, at the polarity 0 puts it.
  m.LaserInverted = Loose::Real(0);
  m.OutputBits = Loose::Real((r.flags & kStatusLaserBitOn) ? 64 : 0);
  m.StopRequested = Loose::Real((r.flags & kStatusStopRequested) ? -1 : 0);

  MarkingProgress& p = CurrentMarkingProgress();
  p.running = r.flags & kStatusRunOn;
  p.record = static_cast<long>(r.record);
  p.total = static_cast<long>(r.total);
  p.started = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(r.run_started_ns));
  p.total_passes = r.total_passes;
  // Only the passes of the record reached are published: what the time left needs.
  p.passes_at_record = nullptr;
  p.passes_at_reached.reset();
  if (r.record > 0) p.passes_at_reached = r.passes_at_record;

  ConsoleActivity& a = CurrentConsoleActivity();
  a.running.clear();
  for (uint32_t i = 0; i < r.running_count && i < sizeof r.running; ++i)
    if (r.running[i] >= 1 && r.running[i] <= 1 + static_cast<int>(Activity::Framing))
      a.running.push_back(Activity(r.running[i] - 1));
  a.stopped = r.flags & kStatusStopped;
  a.height_homed = r.flags & kStatusHeightHomed;
  a.focus_homed = r.flags & kStatusFocusHomed;
  a.changes = r.activity_changes;
  return true;
}

std::vector<ConsoleMessage> NewCaptions(const StatusRecord& r, uint64_t* taken) {
  std::vector<ConsoleMessage> out;
  if (*taken > r.captions_total) *taken = 0;  // another panel: its captions from the start
  if (r.captions_total - *taken > kCaptionRingSize) *taken = r.captions_total - kCaptionRingSize;
  for (uint64_t i = *taken; i < r.captions_total; ++i) {
    const StatusCaption& c = r.captions[i % kCaptionRingSize];
    // A time or a text beyond its field is cut to it (RecordProblem refuses such a record).
    const int64_t ms = std::clamp<int64_t>(c.unix_ms, 0, kLatestUnixMs);
    const auto at = std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
    out.push_back(
        {ClockTime(at), std::string(c.text, strnlen(c.text, sizeof c.text)), c.error != 0});
  }
  *taken = r.captions_total;
  return out;
}

}  // namespace gm
