// Mirroring a published record into the console's process.
#include "console/console_mirror.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "core/machine_state.h"
#include "files/runtime_error.h"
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

bool PublishedStation::run_pairing(StationCalibration* out) const {
  if (r_->run_paired != 1) return false;
  const double* at = r_->run_pair_at;
  if (!std::isfinite(at[0]) || !std::isfinite(at[1]) || !std::isfinite(at[2])) return false;
  out->at = {at[0], at[1], at[2]};
  for (int a = 0; a < 3; ++a) out->steps[a] = r_->run_pair_steps[a];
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

// What makes `n` no number a panel's field held; empty when it is one.
std::string NumberProblem(const PublishedNumber& n) {
  if (n.kind > kPublishedDouble) return "of no kind a field holds";
  if (!MachineNumber(n.value)) return "no machine's number";
  const bool whole = n.kind == kPublishedInt16 || n.kind == kPublishedInt32;
  if (whole && n.value != std::floor(n.value)) return "a whole number with a fraction";
  if (n.kind == kPublishedInt16 && (n.value < INT16_MIN || n.value > INT16_MAX))
    return "a 16-bit number beyond 16 bits";
  if (n.kind == kPublishedInt32 && (n.value < INT32_MIN || n.value > INT32_MAX))
    return "a 32-bit number beyond 32 bits";
  return "";
}

Loose LooseOf(const PublishedNumber& n) {
  switch (n.kind) {
    case kPublishedInt16:
      return Loose::Int16(static_cast<int16_t>(n.value));
    case kPublishedInt32:
      return Loose::Int32(static_cast<int32_t>(n.value));
    case kPublishedDouble:
      return Loose::Real(n.value);
    default:
      return Loose();
  }
}

// A scale is empty or 0 before the parameters are read, else some half-steps per unit.
bool MachineScale(const PublishedNumber& n) {
  return n.value == 0 ||
         (std::fabs(n.value) >= kSmallestScale && std::fabs(n.value) <= kLargestScale);
}

std::string SettingsProblem(const StatusSettings& s) {
  std::string problem;
  MachineState scratch;  // whether the panel's field takes the value (a fixed-width one)
#define GM_CHECK_MACHINE(name)        \
  problem = NumberProblem(s.name);    \
  if (problem.empty()) {              \
    try {                             \
      scratch.name = LooseOf(s.name); \
    } catch (const RuntimeError&) {   \
      problem = "beyond its field";   \
    }                                 \
  }                                   \
  if (!problem.empty()) return std::string("the setting " #name " is ") + problem;
#define GM_CHECK_RUN(type, name)                   \
  if (!MachineNumber(static_cast<double>(s.name))) \
    return std::string("the setting ") + #name + " is no machine's number";
  GM_STATUS_SETTINGS(GM_CHECK_MACHINE, GM_CHECK_RUN)
#undef GM_CHECK_MACHINE
#undef GM_CHECK_RUN
  if (!MachineScale(s.StepsPerDegree) || !MachineScale(s.HeightStepsPerMicron) ||
      !MachineScale(s.FocusStepsPerMicron))
    return "a scale no machine has";
  if (s.rounding != static_cast<int32_t>(SegmentRounding::PerSegment) &&
      s.rounding != static_cast<int32_t>(SegmentRounding::Carried))
    return "an unknown segment rounding";
  if (!MachineNumber(s.pass_time_ns)) return "the pass time is no machine's number";
  if (s.pass_time_ns < 0) return "a negative pass time";
  return "";
}

// The settings into the fields they were published from. A record without run settings (its
// travels 0: none published) leaves `run` as it is.
void MirrorSettings(const StatusSettings& s, MachineState& m, MarkingRunSettings& run) {
#define GM_MIRROR_MACHINE(name) m.name = LooseOf(s.name);
#define GM_MIRROR_RUN(type, name)
  GM_STATUS_SETTINGS(GM_MIRROR_MACHINE, GM_MIRROR_RUN)
#undef GM_MIRROR_MACHINE
#undef GM_MIRROR_RUN
  if (!(s.height_travel > 0 && s.focus_travel > 0)) return;
#define GM_MIRROR_MACHINE(name)
#define GM_MIRROR_RUN(type, name) run.name = static_cast<decltype(run.name)>(s.name);
  GM_STATUS_SETTINGS(GM_MIRROR_MACHINE, GM_MIRROR_RUN)
#undef GM_MIRROR_MACHINE
#undef GM_MIRROR_RUN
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
  };
  for (const auto& n : numbers)
    if (!MachineNumber(n.value)) return std::string("the ") + n.name + " is no machine's number";
  const std::string settings = SettingsProblem(r.settings);
  if (!settings.empty()) return settings;
  if (r.focus_steps < INT16_MIN || r.focus_steps > INT16_MAX)
    return "the focus step counter beyond 16 bits";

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

void MirrorMachine(const StatusRecord& r, MachineState& m, MarkingRunSettings& run) {
  MirrorSettings(r.settings, m, run);
  m.CurDegree = Loose::Real(r.degree);
  m.CurHeight = Loose::Real(r.height);
  m.CurFocus = Loose::Real(r.focus);
  m.FocusAdjust = Loose::Real(r.focus_adjust);
  m.JogSpeedIndex = Loose::Real(r.jog_speed_index);
  m.JogSteps = Loose::Real(r.jog_steps);
  m.FocusSteps = static_cast<int>(r.focus_steps);  // the travel check's start counter
  // The laser's bit as the routines hold it, at the polarity LaserInverted gives it (0: the
  // laser fires while the bit is set).
  const bool on_is_set = m.LaserInverted == Loose(0);
  m.OutputBits = Loose::Real(((r.flags & kStatusLaserBitOn) != 0) == on_is_set ? 64 : 0);
  m.StopRequested = Loose::Real((r.flags & kStatusStopRequested) ? -1 : 0);
}

bool MirrorRecord(const StatusRecord& r) {
  if (!RecordProblem(r).empty()) return false;
  MirrorCheckedRecord(r);
  return true;
}

void MirrorCheckedRecord(const StatusRecord& r) {
  MirrorMachine(r, Machine(), CurrentMarkingRunSettings());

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
