// The console's model: what a refresh reads and what it makes of it.
#include "console/run_watch.h"

#include <algorithm>
#include <cstdio>

#include "console/progress_text.h"
#include "core/machine_state.h"
#include "ports/position_marker.h"

namespace gm {

namespace {

using Clock = std::chrono::steady_clock;

// `format` must take exactly one double; a text longer than 63 characters is cut.
std::string Printed(const char* format, double v) {
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

// The span a plot shows for values spread over `v`: a little room on both sides, and at least
// `min_span` in all.
ValueSpan Padded(const ValueSpan& v, double min_span) {
  ValueSpan r = v;
  double span = std::max(v.hi - v.lo, min_span);
  double mid = (v.lo + v.hi) / 2;
  // 0.56 on each side of the middle makes the plot 1.12 times the span. Values from 100 to 200
  // show 94 to 206; a single value of 50 with a min_span of 20 shows 38.8 to 61.2.
  r.lo = mid - span * 0.56;
  r.hi = mid + span * 0.56;
  return r;
}

// Keeps the span shown while the values fit in it and fill a good part of it.
void Follow(ValueSpan* shown, const ValueSpan& values) {
  ValueSpan wanted = Padded(values, 20);
  // The factor 2 keeps the scale from shifting at every small change. A span shown 112 wide stays
  // until the values leave it or spread over less than 50, where the wanted span falls below 56.
  if (!shown->Holds(values) || (shown->hi - shown->lo) > 2 * (wanted.hi - wanted.lo))
    *shown = wanted;
}

// The alert flag has no place in the text and is dropped.
std::vector<std::string> AsLines(const std::vector<WatchRow>& rows) {
  std::vector<std::string> lines;
  for (const WatchRow& r : rows) lines.push_back(r.label + ": " + r.value);
  return lines;
}

}  // namespace

RunWatch::RunWatch(std::shared_ptr<SimulatedStation> station, bool interlock_on)
    : RunWatch(SourceOfStation(std::move(station)), interlock_on) {}

RunWatch::RunWatch(std::shared_ptr<StationSource> station, bool interlock_on)
    : sim_(station), station_(std::move(station)), interlock_on_(interlock_on) {
  // Spans to draw in before the first update (a console that found no panel has none): around
  // where the machine stands, as with nothing to plot.
  UpdateSpans();
}

bool RunWatch::Uncertain() const {
  return told_uncertain_ < 0 ? PositionUncertain() : told_uncertain_ == 1;
}

void RunWatch::Update(Clock::time_point now) {
  key_ = CurrentKey();
  now_ = now;
  machine_ = ReadMachineView();
  // A run marks the point file: a checked path shown instead gives way to it.
  if (CurrentMarkingProgress().running) plan_.ShowFile();
  plan_.ReloadIfChanged();
  // Must come before the station and the laser are looked at: it sets progress_, which
  // station_.Follow needs, and empties the stretch at a new run, so this refresh's sample already
  // belongs to that run.
  FollowRun(now);
  if (has_station()) station_.Follow(machine_, progress_.running);
  SampleLaser();
  // Runs after the plan, the marks and the sample are up to date, so the plots make room for the
  // newest point in the same refresh.
  UpdateSpans();
  state_names_ = CurrentStateNames();
}

std::vector<std::string> RunWatch::CurrentStateNames() const {
  if (gone_) {
    // Nothing of a panel that ended is live; what the guard did is all that is known of the
    // laser.
    std::vector<std::string> names{"NO PANEL"};
    if (gone_->guard_latched)
      names.push_back("LASER LATCHED OFF");
    else if (!gone_->closed && !gone_->last_seen.empty())
      names.push_back("LASER NOT KNOWN");
    return names;
  }
  ConsoleInputs in;
  in.activity = &CurrentConsoleActivity();
  in.marking_running = CurrentMarkingProgress().running;
  in.position_uncertain = Uncertain();
  in.interlock_on = interlock_on_;
  in.stop_requested = Machine().StopRequested.value() == -1;
  // What reaches the station: on the simulated one its own output; on a real machine the bit the
  // routines set, which the interlock holds off before it reaches the port.
  in.laser_on_at_station =
      has_station() ? sim_->laser_firing() : ReadMachineView().laser_on_level && !interlock_on_;
  return ConsoleStateNames(in);
}

RunWatch::ChangeKey RunWatch::CurrentKey() const {
  ChangeKey k;
  k.laser_bit = ReadMachineView().laser_on_level;
  k.firing = has_station() && sim_->laser_firing();
  k.uncertain = Uncertain();
  const MarkingProgress& p = CurrentMarkingProgress();
  k.running = p.running;
  k.record = p.record;
  // A count shows what a comparison of the running operations would miss: one that starts and ends
  // between two looks leaves the list as it was, but not the count.
  k.activity_changes = CurrentConsoleActivity().changes;
  return k;
}

void RunWatch::CatchRunStart() {
  const MarkingProgress& p = CurrentMarkingProgress();
  // The end of a run arms the pairing again for the next one.
  if (!p.running) {
    paired_this_run_ = false;
    return;
  }
  if (paired_this_run_ || p.record != 1) return;
  machine_ = ReadMachineView();
  // Leaves paired_this_run_ unset, so a later event still on record 1 with the laser off can pair.
  // machine_ is read just above because the pairing needs the coordinates of this moment, not
  // those of the last refresh.
  if (machine_.laser_on_level) return;
  paired_this_run_ = true;
  station_.PairAtRunStart(machine_);
}

void RunWatch::FollowRun(Clock::time_point now) {
  progress_ = CurrentMarkingProgress();
  if (progress_.running && !was_running_) {
    // A new run: its marked stretch starts empty.
    station_.StartRun();
    sampled_.Clear();
    last_run_.clear();
  }
  // Made once, at the first refresh that finds the run over, so the time it states runs up to that
  // refresh.
  if (!progress_.running && was_running_) last_run_ = DescribeEndedRun(progress_, now);
  was_running_ = progress_.running;
}

void RunWatch::SampleLaser() {
  if (machine_.laser_on_level) {
    GirdlePoint p = machine_.position;
    const auto& lines = sampled_.lines;
    // A machine standing still with the laser on adds its place only once. pen_down is part of the
    // test so that a laser switched off and on again at the same place still starts a new line.
    bool same = sampled_.pen_down && !lines.empty() && !lines.back().empty() &&
                lines.back().back().degree == NormalisedDegree(p.degree) &&
                lines.back().back().height == p.height && lines.back().back().focus == p.focus;
    if (!same) sampled_.Add(p);
  } else {
    // Ends the line, so the next place with the laser on is not joined to this one across the gap.
    sampled_.Lift();
  }
}

// On a station with the interlock on, both stretches are listed; in the other cases there is one.
// The pointers lead into this object, so they must not outlive it, and Update changes the lines
// behind them.
std::vector<Stretch> RunWatch::Stretches() const {
  std::vector<Stretch> stretches;
  if (has_station()) stretches.push_back({&station_.marks(), StretchKind::Marked});
  if (!has_station() || interlock_on_)
    stretches.push_back({&sampled_, interlock_on_ ? StretchKind::HeldOff : StretchKind::Marked});
  return stretches;
}

void RunWatch::SpanSoFar::TakeIn(const GirdleLines& taken) {
  if (taken.generation != generation || taken.lines.size() < line) {
    *this = SpanSoFar{};
    generation = taken.generation;
  }
  for (; line < taken.lines.size(); ++line, point = 0) {
    const auto& points = taken.lines[line];
    for (; point < points.size(); ++point) {
      height.Take(points[point].height);
      focus.Take(points[point].focus);
    }
    if (line + 1 == taken.lines.size()) break;  // the last line may grow
  }
}

void RunWatch::UpdateSpans() {
  // Work of its own size at every refresh, whatever the path's and the marks' lengths: the
  // path's spans come with its reading, the stretches' grow with what was added since.
  ValueSpan height = plan_.height_span(), focus;
  if (plan_.focus_span().set) {
    focus.Take(plan_.focus_span().lo + machine_.focus_adjust);
    focus.Take(plan_.focus_span().hi + machine_.focus_adjust);
  }
  station_span_.TakeIn(station_.marks());
  sampled_span_.TakeIn(sampled_);
  for (const Stretch& stretch : Stretches()) {
    const SpanSoFar& s = stretch.lines == &sampled_ ? sampled_span_ : station_span_;
    for (const ValueSpan* span : {&s.height, &s.focus})
      if (span->set) {
        (span == &s.height ? height : focus).Take(span->lo);
        (span == &s.height ? height : focus).Take(span->hi);
      }
  }
  // Nothing to plot yet: centre on where the machine stands.
  if (!height.set) height.Take(machine_.position.height);
  if (!focus.set) focus.Take(machine_.position.focus);
  Follow(&shown_height_, height);
  Follow(&shown_focus_, focus);
}

bool RunWatch::StationPosition(GirdlePoint* p) const {
  // The simulated station lived in the panel's process: it ended with it.
  if (gone_) return false;
  return station_.Position(machine_, progress_.running, p);
}

std::vector<WatchRow> RunWatch::GoneRows() const {
  std::vector<WatchRow> rows;
  const PanelGone& g = *gone_;
  if (g.last_seen.empty()) {
    rows.push_back({"Panel", "none running"});
    if (g.guard_latched) rows.push_back({"Guard", "latched the laser off at " + g.guard_time});
    rows.push_back({"Point file", plan_.status(), plan_.problem()});
    return rows;
  }
  const std::string seen = "  last seen " + g.last_seen;
  rows.push_back({"Panel", (g.closed ? "closed, last seen " : "ended without closing, last seen ") +
                               g.last_seen});
  if (g.guard_latched)
    rows.push_back({"Guard", "latched the laser off at " + g.guard_time});
  else if (!g.closed)
    rows.push_back({"Guard", "no word of a latch: the laser is not known", true});
  if (progress_.running)
    rows.push_back({"Marking run",
                    "at record " + std::to_string(progress_.record) + " of " +
                        std::to_string(progress_.total) + seen,
                    false, true});
  rows.push_back({"Point file", plan_.status(), plan_.problem()});
  rows.push_back({"Degree", Printed("%.2f \u00b0", machine_.position.degree) + seen, false, true});
  rows.push_back(
      {"Y-Height", Printed("%.1f \u00b5m", machine_.position.height) + seen, false, true});
  rows.push_back({"Focus", Printed("%.1f \u00b5m", machine_.position.focus) + seen, false, true});
  rows.push_back({"Laser", "not seen: no panel", false, true});
  return rows;
}

std::vector<WatchRow> RunWatch::RunRows() const {
  if (gone_) return GoneRows();
  std::vector<WatchRow> rows;
  if (progress_.running) {
    ProgressText t = DescribeProgress(progress_, now_);
    rows.push_back({"Record", t.record});
    rows.push_back({"Elapsed", t.elapsed});
    rows.push_back({"Left", t.left.empty() ? "-" : t.left});
  } else if (!last_run_.empty()) {
    rows.push_back({"Last run", last_run_});
  } else {
    rows.push_back({"Marking run", "none yet"});
  }
  rows.push_back({"Point file", plan_.status(), plan_.problem()});
  const ConsoleActivity& a = CurrentConsoleActivity();
  // The spindle has no home switch: every start parks it from the degree last.txt gave.
  rows.push_back({"Degree", Printed("%.2f \u00b0", machine_.position.degree) + "  no switch"});
  rows.push_back({"Y-Height", Printed("%.1f \u00b5m", machine_.position.height) +
                                  (a.height_homed ? "  homed" : "  not homed")});
  rows.push_back({"Focus", Printed("%.1f \u00b5m", machine_.position.focus) +
                               (a.focus_homed ? "  homed" : "  not homed")});
  rows.push_back({"Focus adjust", Printed("%.1f \u00b5m", machine_.focus_adjust)});
  // The laser on is the machine's normal course in a run, not an alarm: the banner shows it.
  rows.push_back({"Laser bit", machine_.laser_on_level ? "ON level" : "off level"});
  if (interlock_on_) rows.push_back({"Interlock", "ON: laser held off"});
  return rows;
}

std::vector<WatchRow> RunWatch::StationRows() const {
  std::vector<WatchRow> rows;
  if (!has_station() || gone_) return rows;
  const StationView& v = station_.view();
  rows.push_back({"Rotation motor", std::to_string(v.position[0]) + " half-steps"});
  rows.push_back({"Height motor", std::to_string(v.position[1]) + " half-steps"});
  rows.push_back({"Focus motor", std::to_string(v.position[2]) + " half-steps"});
  rows.push_back({"Laser", v.firing ? "FIRING" : "off"});
  rows.push_back({"Vacuum", v.vacuum ? "on" : "off"});
  rows.push_back({"Lights", v.lights ? "on" : "off"});
  rows.push_back({"Camera view", std::to_string(v.view)});
  rows.push_back({"Lost steps", std::to_string(v.faults), v.faults > 0});
  rows.push_back({"Marked steps", std::to_string(v.marks)});
  return rows;
}

std::vector<WatchRow> RunWatch::JogRows() const {
  const MachineView& v = machine_;
  const JogStepUnits u = JogStepInUnits(v.jog_steps, v.scale.steps_per_unit[0],
                                        v.scale.steps_per_unit[1], v.scale.steps_per_unit[2]);
  auto per_press = [](const std::optional<double>& value, const char* format) {
    return value ? Printed(format, *value) : std::string("- (no scale)");
  };
  std::vector<WatchRow> rows;
  // Short values: the legend's box is narrow on a small screen, and no text may be cut.
  rows.push_back(
      {"Jog speed", Printed("%g", v.jog_speed_index) + ", amount " + Printed("%g", v.jog_steps)});
  rows.push_back({"One press", Printed("%g", u.steps) + " half-steps"});
  rows.push_back({"4 / 6 spindle", per_press(u.degrees, "%.3f \u00b0")});
  rows.push_back({"7 / 9 height", per_press(u.height_microns, "%.2f \u00b5m")});
  rows.push_back({"1 / 3 focus", per_press(u.focus_microns, "%.2f \u00b5m")});
  return rows;
}

std::vector<std::string> RunWatch::RunLines() const {
  return AsLines(RunRows());
}

std::vector<std::string> RunWatch::StationLines() const {
  return AsLines(StationRows());
}

}  // namespace gm
