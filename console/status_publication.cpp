// Filling the status block's record from the machine, the console's record and the station.
#include "console/status_publication.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>

#include "console/console_state.h"
#include "console/operation_table.h"
#include "core/laser_level.h"
#include "core/machine_state.h"
#include "files/runtime_error.h"
#include "marking/marking_progress.h"
#include "marking/run_settings.h"
#include "motion/delay.h"
#include "ports/ports.h"
#include "ports/position_marker.h"
#include "status/status_block.h"
#include "toolkit/toolkit.h"

namespace gm {

namespace {

struct Publication {
  std::shared_ptr<SimulatedStation> station;
  bool interlock_on = false;
  // The status line as last taken: a caption is logged when it shows and differs from what
  // showed, or shows again after the line was hidden or empty.
  bool showing = false;
  std::string shown;
  uint64_t line_changes = 0;
  bool line_visible = false;
  size_t marks_taken = 0;
  bool run_on = false;  // a marking run was on at the last publication
  // The station's motors and the machine's position at the last publication with no run on.
  bool rest_known = false;
  int32_t rest_steps[3] = {};
  double rest_at[3] = {};
};
Publication* g_publication = nullptr;

// A loose number as a double; 0 where it holds no number (a text the operator typed).
double Number(const Loose& v) {
  // One unreadable field must not stop the whole record from being published. The price is that
  // the record cannot tell such a field from a real 0.
  try {
    return v.ToDouble();
  } catch (const RuntimeError&) {
    return 0;
  }
}

int32_t Whole(const Loose& v) {
  try {
    return v.ToInt32();
  } catch (const RuntimeError&) {
    return 0;
  }
}

// A field as published: a text as the number it reads as, empty when it reads as none.
PublishedNumber Published(const Loose& v) {
  switch (v.kind()) {
    case Loose::Kind::Empty:
      return {0, kPublishedEmpty};
    case Loose::Kind::Int16:
      return {v.ToDouble(), kPublishedInt16};
    case Loose::Kind::Int32:
      return {v.ToDouble(), kPublishedInt32};
    case Loose::Kind::Double:
      return {v.ToDouble(), kPublishedDouble};
    case Loose::Kind::Text:
      break;
  }
  try {
    return {v.ToDouble(), kPublishedDouble};
  } catch (const RuntimeError&) {
    return {0, kPublishedEmpty};
  }
}

// The run's settings as the panel holds them now.
void FillSettings(const MachineState& m, StatusSettings& s) {
  const MarkingRunSettings& run = CurrentMarkingRunSettings();
#define GM_FILL_MACHINE(name) s.name = Published(Loose(m.name));
#define GM_FILL_RUN(type, name) s.name = static_cast<type>(run.name);
  GM_STATUS_SETTINGS(GM_FILL_MACHINE, GM_FILL_RUN)
#undef GM_FILL_MACHINE
#undef GM_FILL_RUN
  s.pass_time_ns = PassTime();
}

bool LaserBitOn(const MachineState& m) {
  try {
    // Equal means on: with LaserInverted at 0 a set bit is on, with any other number a clear bit
    // is.
    return LaserBitSet(m.OutputBits) == LaserOnLevelIsBitSet();
  } catch (const RuntimeError&) {
    return false;  // not a byte, or a text in LaserInverted: as the port writes would take it
  }
}

// Counts from the steady clock's own epoch, so the result compares only with other steady times,
// not with the wall-clock time a caption carries.
int64_t MonotonicNs(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

void TakeCaption(Publication& p, StatusRecord& r) {
  Toolkit& toolkit = CurrentToolkit();
  // The toolkit is asked only after the line's change counter has moved. Fill has just zeroed the
  // flags, so the visible flag must be set again from the remembered state. While there is no
  // panel the counter is not noted, which leaves the change to be picked up once the panel exists.
  if (p.line_changes == StatusLineChanges() || !toolkit.PanelExists()) {
    if (p.line_visible) r.flags |= kStatusLabel7Visible;
    return;
  }
  p.line_changes = StatusLineChanges();
  const bool visible = toolkit.Visible(ControlId::Label7);
  p.line_visible = visible;
  if (visible) r.flags |= kStatusLabel7Visible;
  const std::string caption = toolkit.Caption(ControlId::Label7);
  const bool shows = visible && !caption.empty();
  const bool added = shows && (!p.showing || caption != p.shown);
  // Stored before the early return, so a hidden line is remembered even though nothing is logged
  // for it.
  p.showing = shows;
  if (shows) p.shown = caption;
  if (!added) return;
  // The running total picks the slot, so once the ring is full the oldest caption is overwritten;
  // the newest stands at (captions_total - 1) % kCaptionRingSize.
  StatusCaption& c = r.captions[r.captions_total % kCaptionRingSize];
  c.unix_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
  c.error = StatusLineShowsError() ? 1 : 0;  // as the routine that showed it said
  // Longer captions are cut by bytes, leaving room for the terminating zero.
  const size_t n = std::min(caption.size(), kCaptionChars - 1);
  std::memcpy(c.text, caption.data(), n);
  c.text[n] = '\0';
  ++r.captions_total;
}

void TakeStation(Publication& p, StatusRecord& r) {
  const SimulatedStation& s = *p.station;
  r.flags |= kStatusStation;
  for (int a = 0; a < 3; ++a) r.station_position[a] = s.position(static_cast<SimAxis>(a));
  // With a station, the station itself says whether the laser is on; Fill infers it from the
  // output bit only when there is none.
  if (s.laser_firing()) r.flags |= kStationFiring | kStatusLaserOnAtStation;
  if (s.vacuum_on()) r.flags |= kStationVacuum;
  if (s.lights_on()) r.flags |= kStationLights;
  if (s.view()) r.flags |= kStationView;
  r.station_faults = s.faults().size();
  const auto& marks = s.marks();
  if (p.marks_taken > marks.size()) p.marks_taken = marks.size();
  // If more than kMarkRingSize marks came since the last call, the later ones overwrite the
  // earlier in this same loop, though marks_total counts them all.
  for (size_t i = p.marks_taken; i < marks.size(); ++i) {
    StatusMark& m = r.marks[r.marks_total % kMarkRingSize];
    m.rotation = marks[i].rotation;
    m.height = marks[i].height;
    m.focus = marks[i].focus;
    ++r.marks_total;
  }
  p.marks_taken = marks.size();
}

void Fill(StatusRecord& r) {
  Publication& p = *g_publication;
  const MachineState& m = Machine();
  ++r.publications;
  r.published_ns = MonotonicNs(std::chrono::steady_clock::now());

  r.flags = 0;
  const ConsoleActivity& a = CurrentConsoleActivity();
  r.activity_changes = static_cast<uint32_t>(a.changes);
  r.running_count = 0;
  for (Activity running : a.running) {
    r.flags |= EntryOfActivity(running).status_flag;
    if (r.running_count < sizeof r.running)
      r.running[r.running_count++] = static_cast<uint8_t>(1 + static_cast<int>(running));
  }
  if (a.stopped) r.flags |= kStatusStopped;
  if (a.height_homed) r.flags |= kStatusHeightHomed;
  if (a.focus_homed) r.flags |= kStatusFocusHomed;
  if (PositionUncertain()) r.flags |= kStatusPositionUncertain;
  if (PositionUnknown()) r.flags |= kStatusPositionUnknown;
  // The dry run's interlock, or a frame's hold for its one run.
  const bool laser_held_off = p.interlock_on || LaserHeldOff();
  if (laser_held_off) r.flags |= kStatusDryRun;
  if (LaserHeldUntilOff()) r.flags |= kStatusStopHeld;
  if (Whole(m.StopRequested) == -1) r.flags |= kStatusStopRequested;
  const bool laser_bit = LaserBitOn(m);
  if (laser_bit) r.flags |= kStatusLaserBitOn;
  if (!p.station && laser_bit && !laser_held_off) r.flags |= kStatusLaserOnAtStation;

  r.degree = Number(m.CurDegree);
  r.height = Number(m.CurHeight);
  r.focus = Number(m.CurFocus);
  r.focus_adjust = Number(m.FocusAdjust);
  r.jog_speed_index = Number(m.JogSpeedIndex);
  r.jog_steps = Number(m.JogSteps);
  r.focus_steps = m.FocusSteps.value();
  FillSettings(m, r.settings);

  const MarkingProgress& run = CurrentMarkingProgress();
  if (run.running) r.flags |= kStatusRunOn;
  r.record = run.record;
  r.total = run.total;
  r.run_started_ns = MonotonicNs(run.started);
  r.total_passes = run.total_passes;
  r.passes_at_record = 0;
  if (run.passes_at_record && run.record > 0 &&
      static_cast<size_t>(run.record) <= run.passes_at_record->size())
    r.passes_at_record = (*run.passes_at_record)[static_cast<size_t>(run.record) - 1];

  TakeCaption(p, r);
  if (p.station) TakeStation(p, r);
  // The marks the run made are those after this one: a console that first looks in the middle
  // of the run takes them from here (as many as the ring still holds).
  if (run.running && !p.run_on) {
    r.run_first_mark = r.marks_total;
    r.run_paired = p.rest_known ? 1 : 0;
    for (int axis = 0; axis < 3; ++axis) {
      r.run_pair_steps[axis] = p.rest_steps[axis];
      r.run_pair_at[axis] = p.rest_at[axis];
    }
  }
  if (!run.running && p.station) {
    p.rest_known = true;
    for (int axis = 0; axis < 3; ++axis) p.rest_steps[axis] = r.station_position[axis];
    p.rest_at[0] = r.degree;
    p.rest_at[1] = r.height;
    p.rest_at[2] = r.focus;
  }
  p.run_on = run.running;
}

}  // namespace

void StartStatusPublication(std::shared_ptr<SimulatedStation> station, bool interlock_on) {
  static Publication publication;
  publication = Publication{};
  publication.station = std::move(station);
  publication.interlock_on = interlock_on;
  // Marks made before the start are skipped, not published.
  if (publication.station) publication.marks_taken = publication.station->marks().size();
  // Set before the filler is registered, because Fill uses it at once.
  g_publication = &publication;
  SetStatusFiller(Fill);
  PublishStatus();
}

void StopStatusPublication() {
  // Unregistered first, so Fill cannot be called with a null g_publication. The static Publication
  // keeps its share of the station until the next start.
  SetStatusFiller(nullptr);
  g_publication = nullptr;
}

}  // namespace gm
