// The run monitor: what it reads at a refresh (machine state, the point file, the marking
// progress, the simulated station) and what it makes of it. The drawing is in
// run_monitor_drawing.cpp.
#include "panel/run_monitor.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "core/item_reader.h"
#include "core/loose.h"
#include "core/machine_state.h"
#include "panel/panel_icon.h"
#include "platform/paths.h"
#include "platform/runtime_error.h"
#include "platform/toolkit.h"

namespace gm {

namespace {

using Clock = std::chrono::steady_clock;

// Consecutive station marks further apart than this (half-steps, any axis) were not one stroke.
constexpr int32_t kMarkGap = 8;

// A loose number as a double; 0 where it holds no number (a text the operator typed).
double Number(const Loose& v) {
  try {
    return v.ToDouble();
  } catch (const RuntimeError&) {
    return 0;
  }
}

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
  r.lo = mid - span * 0.56;
  r.hi = mid + span * 0.56;
  return r;
}

}  // namespace

void GirdleLines::Add(GirdlePoint p) {
  p.degree = NormalisedDegree(p.degree);
  if (!pen_down || lines.empty() || lines.back().empty()) {
    lines.emplace_back();
    lines.back().push_back(p);
    pen_down = true;
    return;
  }
  GirdlePoint last = lines.back().back();
  double jump = p.degree - last.degree;
  if (std::fabs(jump) > 180) {
    // Across 0/360: carry the line past the edge, and start the next one before the other edge.
    double turn = jump > 0 ? -360 : 360;
    GirdlePoint beyond = p;
    beyond.degree += turn;
    lines.back().push_back(beyond);
    GirdlePoint before = last;
    before.degree -= turn;
    lines.emplace_back();
    lines.back().push_back(before);
  }
  lines.back().push_back(p);
}

double NormalisedDegree(double degree) {
  double d = std::fmod(degree, 360.0);
  if (d < 0) d += 360.0;
  return d;
}

void ValueSpan::Take(double v) {
  if (!std::isfinite(v)) return;
  if (!set) lo = hi = v;
  lo = std::min(lo, v);
  hi = std::max(hi, v);
  set = true;
}

size_t GirdleLines::points() const {
  size_t n = 0;
  for (const auto& line : lines) n += line.size();
  return n;
}

std::string FormatDuration(double seconds) {
  long s = seconds > 0 ? static_cast<long>(seconds + 0.5) : 0;
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

ProgressText DescribeProgress(const MarkingProgress& progress, Clock::time_point now) {
  ProgressText t;
  double elapsed = std::chrono::duration<double>(now - progress.started).count();
  if (progress.total > 0) {
    long percent = progress.record * 100 / progress.total;
    t.record = std::to_string(progress.record) + " of " + std::to_string(progress.total) + " (" +
               std::to_string(percent) + " %)";
  } else {
    t.record = std::to_string(progress.record);
  }
  t.elapsed = FormatDuration(elapsed);
  if (progress.record > 0 && progress.total >= progress.record) {
    double left = elapsed * static_cast<double>(progress.total - progress.record) /
                  static_cast<double>(progress.record);
    t.left = "about " + FormatDuration(left);
  }
  return t;
}

RunMonitor::RunMonitor(std::shared_ptr<SimulatedStation> station, bool interlock_on,
                       QWidget* parent)
    : QWidget(parent), station_(std::move(station)), interlock_on_(interlock_on) {
  setWindowTitle(interlock_on_ ? QStringLiteral("Run Monitor - DRY RUN, laser held off")
                               : QStringLiteral("Run Monitor"));
  setWindowIcon(PanelIcon());
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(1000, 640);
  setMinimumSize(760, 480);
  plan_path_ = MapWindowsPath(kAbcPath);
  // Marks made before the monitor came have no pairing with the machine's coordinates.
  if (station_) marks_taken_ = station_->marks().size();
  repaint_observer_ = AddRepaintObserver([this] { OnRoutineEvent(); });
  yield_observer_ = AddYieldObserver([this](uint64_t) { OnRoutineEvent(); });
  Update(Clock::now());
}

RunMonitor::~RunMonitor() {
  RemoveObserver(repaint_observer_);
  RemoveObserver(yield_observer_);
}

void RunMonitor::OnRoutineEvent() {
  if (station_) PairAtRunStart();
  const Clock::time_point now = Clock::now();
  if (now - last_refresh_ < kRefreshInterval) {
    // The last change before the machine comes to rest (the laser off, the run over) must not
    // stay unseen: one refresh follows when the event loop next runs, after the interval.
    if (!trailing_refresh_) {
      trailing_refresh_ = true;
      auto wait =
          std::chrono::ceil<std::chrono::milliseconds>(kRefreshInterval - (now - last_refresh_));
      QTimer::singleShot(static_cast<int>(wait.count()), this, [this] {
        trailing_refresh_ = false;
        try {
          RefreshNow();
        } catch (...) {
        }
      });
    }
    return;
  }
  last_refresh_ = now;
  // Whatever goes wrong in the monitor stays in the monitor: the routine it watches goes on.
  try {
    Update(now);
    if (isVisible()) repaint();
  } catch (...) {
  }
}

void RunMonitor::RefreshNow() {
  last_refresh_ = Clock::now();
  Update(last_refresh_);
  if (isVisible()) repaint();
}

void RunMonitor::Update(Clock::time_point now) {
  ++refreshes_;
  now_ = now;
  ReadMachine();
  ReloadPlanIfChanged();
  FollowRun(now);
  if (station_) FollowStation();
  SampleLaser();
  UpdateSpans();
}

void RunMonitor::UpdateSpans() {
  ValueSpan height, focus;
  for (const GirdlePoint& g : planned_) {
    height.Take(g.height);
    focus.Take(g.focus + machine_.focus_adjust);
  }
  std::vector<const GirdleLines*> drawn;
  if (station_) drawn.push_back(&station_marks_);
  if (!station_ || interlock_on_) drawn.push_back(&sampled_);
  for (const GirdleLines* lines : drawn)
    for (const auto& line : lines->lines)
      for (const GirdlePoint& g : line) {
        height.Take(g.height);
        focus.Take(g.focus);
      }
  // Nothing to plot yet: centre on where the machine stands.
  if (!height.set) height.Take(machine_.position.height);
  if (!focus.set) focus.Take(machine_.position.focus);
  // Keep the span while what is drawn fits in it and fills a good part of it.
  auto follow = [](ValueSpan* shown, const ValueSpan& values) {
    ValueSpan wanted = Padded(values, 20);
    if (!shown->Holds(values) || (shown->hi - shown->lo) > 2 * (wanted.hi - wanted.lo))
      *shown = wanted;
  };
  follow(&shown_height_, height);
  follow(&shown_focus_, focus);
}

void RunMonitor::ReadMachine() {
  const MachineState& m = Machine();
  MachineView v;
  v.position = {Number(m.CurDegree), Number(m.CurHeight), Number(m.CurFocus)};
  v.focus_adjust = Number(m.FocusAdjust);
  // Bit 6 of the output byte is the laser: with LaserInverted 0 it fires while the bit is 1,
  // otherwise while it is 0.
  bool bit6 = false;
  try {
    bit6 = (m.OutputBits.ToInt32() & 64) != 0;
  } catch (const RuntimeError&) {
    // Not a byte: the port writes would fail on it too; the laser bit counts as off.
  }
  v.laser_on_level = bit6 == (Number(m.LaserInverted) == 0);
  v.steps_per_unit = {Number(m.StepsPerDegree), Number(m.HeightStepsPerMicron),
                      Number(m.FocusStepsPerMicron)};
  // An invert flag of 1 turns the motor the other way for the same coordinate change.
  v.sign = {Number(m.RotInvert) == 1 ? -1 : 1, Number(m.HeightInvert) == 1 ? -1 : 1,
            Number(m.FocusInvert) == 1 ? -1 : 1};
  v.rot_offset_steps = Number(m.RotOffsetSteps);
  machine_ = v;
}

void RunMonitor::ReloadPlanIfChanged() {
  std::error_code error;
  auto time = std::filesystem::last_write_time(plan_path_, error);
  bool exists = !error;
  std::uintmax_t size = exists ? std::filesystem::file_size(plan_path_, error) : 0;
  if (error) size = 0;
  if (exists == plan_seen_ && (!exists || (time == plan_time_ && size == plan_size_))) return;
  plan_seen_ = exists;
  plan_time_ = time;
  plan_size_ = size;
  planned_.clear();
  plan_lines_.Clear();
  plan_problem_ = false;
  ++plan_version_;
  if (!exists) {
    plan_status_ = std::string(kAbcPath) + " not found";
    plan_problem_ = true;
    return;
  }
  try {
    ItemReader file(plan_path_);
    while (!file.AtEnd()) {
      GirdlePoint p;
      p.focus = file.NextNumber();  // radius
      p.height = file.NextNumber();
      p.degree = file.NextNumber();
      planned_.push_back(p);
    }
    plan_status_ = std::to_string(planned_.size()) + " records";
    if (planned_.empty()) {
      plan_status_ = "no records";
      plan_problem_ = true;
    }
  } catch (const RuntimeError& e) {
    plan_status_ = "record " + std::to_string(planned_.size() + 1) + ": " + e.Report();
    plan_problem_ = true;
  }
  for (const GirdlePoint& p : planned_) plan_lines_.Add(p);
}

void RunMonitor::FollowRun(Clock::time_point now) {
  progress_ = CurrentMarkingProgress();
  if (progress_.running && !was_running_) {
    // A new run: its marked stretch starts empty.
    station_marks_.Clear();
    sampled_.Clear();
    if (station_) marks_taken_ = station_->marks().size();
    last_run_.clear();
  }
  if (!progress_.running && was_running_) {
    last_run_ = std::to_string(progress_.record) + " of " + std::to_string(progress_.total) +
                " in " +
                FormatDuration(std::chrono::duration<double>(now - progress_.started).count());
  }
  was_running_ = progress_.running;
}

void RunMonitor::FollowStation() {
  const SimulatedStation& s = *station_;
  StationView v;
  for (int a = 0; a < 3; ++a) v.position[a] = s.position(static_cast<SimAxis>(a));
  v.firing = s.laser_firing();
  v.vacuum = s.vacuum_on();
  v.lights = s.lights_on();
  v.view = s.view();
  v.faults = s.faults().size();
  v.marks = s.marks().size();
  station_view_ = v;

  // Pair the station's motor positions with the machine's coordinates while nothing moves,
  // no run is on and the laser is off: then the program's position is where the motors stand.
  bool still = v.position == station_at_last_refresh_;
  station_at_last_refresh_ = v.position;
  if (!calibrated_ || (still && !progress_.running && !machine_.laser_on_level && !v.firing)) {
    calibrated_ = true;
    calibration_point_ = machine_.position;
    calibration_steps_ = v.position;
  }

  const auto& marks = s.marks();
  if (marks_taken_ > marks.size()) marks_taken_ = 0;
  for (size_t i = marks_taken_; i < marks.size(); ++i) {
    const SimMark& mark = marks[i];
    bool apart = i == 0 || std::abs(mark.rotation - last_mark_.rotation) > kMarkGap ||
                 std::abs(mark.height - last_mark_.height) > kMarkGap ||
                 std::abs(mark.focus - last_mark_.focus) > kMarkGap;
    if (apart) station_marks_.Lift();
    last_mark_ = mark;
    GirdlePoint p = FromStation(mark.rotation, mark.height, mark.focus);
    // Keep the drawing light: a mark within a hair of the last one kept adds nothing.
    if (station_marks_.pen_down && !station_marks_.lines.back().empty()) {
      const GirdlePoint& last = station_marks_.lines.back().back();
      if (std::fabs(NormalisedDegree(p.degree) - last.degree) < 0.05 &&
          std::fabs(p.height - last.height) < 0.5 && std::fabs(p.focus - last.focus) < 0.5 &&
          i + 1 < marks.size())
        continue;
    }
    station_marks_.Add(p);
  }
  marks_taken_ = marks.size();
}

// The marking run reaches its first record with the laser still off and zeroes its counters
// there: the surest moment to pair the station's motors with the program's coordinates (homing
// and the operator's moves may have left no still moment since). Checked at every routine event,
// not only at the throttled refreshes, since the moment lasts one repaint.
void RunMonitor::PairAtRunStart() {
  const MarkingProgress& p = CurrentMarkingProgress();
  if (!p.running) {
    paired_this_run_ = false;
    return;
  }
  if (paired_this_run_ || p.record != 1) return;
  ReadMachine();
  if (machine_.laser_on_level) return;
  paired_this_run_ = true;
  calibrated_ = true;
  calibration_point_ = machine_.position;
  for (int a = 0; a < 3; ++a) calibration_steps_[a] = station_->position(static_cast<SimAxis>(a));
  // The spindle carries the rotation offset during the run; the pairing is kept without it.
  calibration_steps_[0] -= static_cast<int32_t>(machine_.sign[0] * machine_.rot_offset_steps);
}

GirdlePoint RunMonitor::FromStation(int32_t rotation, int32_t height, int32_t focus) const {
  const std::array<int32_t, 3> steps{rotation, height, focus};
  const std::array<double, 3> at{calibration_point_.degree, calibration_point_.height,
                                 calibration_point_.focus};
  std::array<double, 3> out = at;
  for (int a = 0; a < 3; ++a) {
    double moved = steps[a] - calibration_steps_[a];
    // During a run the spindle carries the rotation offset, which the degree does not show.
    if (a == 0 && progress_.running) moved -= machine_.sign[0] * machine_.rot_offset_steps;
    double scale = machine_.steps_per_unit[a];
    if (scale != 0) out[a] = at[a] + machine_.sign[a] * moved / scale;
  }
  return {out[0], out[1], out[2]};
}

bool RunMonitor::StationPosition(GirdlePoint* p) const {
  if (!station_ || !calibrated_) return false;
  *p = FromStation(station_view_.position[0], station_view_.position[1], station_view_.position[2]);
  return true;
}

void RunMonitor::SampleLaser() {
  if (machine_.laser_on_level) {
    GirdlePoint p = machine_.position;
    const auto& lines = sampled_.lines;
    bool same = sampled_.pen_down && !lines.empty() && !lines.back().empty() &&
                lines.back().back().degree == NormalisedDegree(p.degree) &&
                lines.back().back().height == p.height && lines.back().back().focus == p.focus;
    if (!same) sampled_.Add(p);
  } else {
    sampled_.Lift();
  }
}

std::vector<RunMonitor::Row> RunMonitor::RunRows() const {
  std::vector<Row> rows;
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
  rows.push_back({"Point file", plan_status_, plan_problem_});
  rows.push_back({"Degree", Printed("%.2f", machine_.position.degree)});
  rows.push_back({"Y-Height", Printed("%.1f", machine_.position.height)});
  rows.push_back({"Focus", Printed("%.1f", machine_.position.focus)});
  rows.push_back({"Focus adjust", Printed("%.1f", machine_.focus_adjust)});
  rows.push_back({"Laser bit", machine_.laser_on_level ? "ON level" : "off level",
                  machine_.laser_on_level && !interlock_on_});
  if (interlock_on_) rows.push_back({"Interlock", "ON: laser held off", true});
  return rows;
}

std::vector<RunMonitor::Row> RunMonitor::StationRows() const {
  std::vector<Row> rows;
  if (!station_) return rows;
  const StationView& v = station_view_;
  rows.push_back({"Rotation motor", std::to_string(v.position[0]) + " half-steps"});
  rows.push_back({"Height motor", std::to_string(v.position[1]) + " half-steps"});
  rows.push_back({"Focus motor", std::to_string(v.position[2]) + " half-steps"});
  rows.push_back({"Laser", v.firing ? "FIRING" : "off", v.firing});
  rows.push_back({"Vacuum", v.vacuum ? "on" : "off"});
  rows.push_back({"Lights", v.lights ? "on" : "off"});
  rows.push_back({"Camera view", std::to_string(v.view)});
  rows.push_back({"Lost steps", std::to_string(v.faults), v.faults > 0});
  rows.push_back({"Marked steps", std::to_string(v.marks)});
  return rows;
}

std::vector<std::string> RunMonitor::RunLines() const {
  std::vector<std::string> lines;
  for (const Row& r : RunRows()) lines.push_back(r.label + ": " + r.value);
  return lines;
}

std::vector<std::string> RunMonitor::StationLines() const {
  std::vector<std::string> lines;
  for (const Row& r : StationRows()) lines.push_back(r.label + ": " + r.value);
  return lines;
}

}  // namespace gm
