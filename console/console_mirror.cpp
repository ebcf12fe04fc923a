// Mirroring a published record into the console's process.
#include "console/console_mirror.h"

#include <chrono>

#include "core/machine_state.h"
#include "marking/marking_progress.h"
#include "marking/run_settings.h"

namespace gm {

bool PublishedStation::mark(uint64_t i, SimMark* out) const {
  if (i >= r_->marks_total || r_->marks_total - i > kMarkRingSize) return false;
  const StatusMark& m = r_->marks[i % kMarkRingSize];
  *out = {m.rotation, m.height, m.focus};
  return true;
}

void MirrorRecord(const StatusRecord& r) {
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
  if (r.record > 0) {
    auto passes = std::make_shared<std::vector<uint64_t>>(static_cast<size_t>(r.record), 0);
    passes->back() = r.passes_at_record;
    p.passes_at_record = std::move(passes);
  } else {
    p.passes_at_record = nullptr;
  }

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
    const auto at = std::chrono::system_clock::time_point(std::chrono::milliseconds(c.unix_ms));
    out.push_back({ClockTime(at), std::string(c.text), c.error != 0});
  }
  *taken = r.captions_total;
  return out;
}

}  // namespace gm
