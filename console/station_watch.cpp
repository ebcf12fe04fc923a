// Following the simulated station for the console.
#include "console/station_watch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace gm {

namespace {

// Consecutive station marks further apart than this (half-steps, any axis) were not one stroke.
constexpr int32_t kMarkGap = 8;

// Two motor positions further apart than one stroke's marks (any two int32: no overflow).
bool Apart(int32_t a, int32_t b) {
  return std::llabs(int64_t{a} - int64_t{b}) > kMarkGap;
}

std::array<double, 3> Steps(const std::array<int32_t, 3>& steps) {
  return {static_cast<double>(steps[0]), static_cast<double>(steps[1]),
          static_cast<double>(steps[2])};
}

class SimulatedSource final : public StationSource {
 public:
  explicit SimulatedSource(std::shared_ptr<SimulatedStation> s) : s_(std::move(s)) {}
  int32_t position(SimAxis axis) const override { return s_->position(axis); }
  bool laser_firing() const override { return s_->laser_firing(); }
  bool vacuum_on() const override { return s_->vacuum_on(); }
  bool lights_on() const override { return s_->lights_on(); }
  int view() const override { return s_->view(); }
  size_t faults() const override { return s_->faults().size(); }
  uint64_t marks_made() const override { return s_->marks().size(); }
  bool mark(uint64_t i, SimMark* out) const override {
    if (i >= s_->marks().size()) return false;
    *out = s_->marks()[i];
    return true;
  }

 private:
  std::shared_ptr<SimulatedStation> s_;
};

}  // namespace

std::shared_ptr<StationSource> SourceOfStation(std::shared_ptr<SimulatedStation> station) {
  if (!station) return nullptr;
  return std::make_shared<SimulatedSource>(std::move(station));
}

StationWatch::StationWatch(std::shared_ptr<StationSource> station) : station_(std::move(station)) {
  if (station_) marks_taken_ = station_->marks_made();
}

void StationWatch::Follow(const MachineView& machine, bool running) {
  const StationSource& s = *station_;
  StationView v;
  for (int a = 0; a < 3; ++a) v.position[a] = s.position(static_cast<SimAxis>(a));
  v.firing = s.laser_firing();
  v.vacuum = s.vacuum_on();
  v.lights = s.lights_on();
  v.view = s.view();
  v.faults = s.faults();
  v.marks = static_cast<size_t>(s.marks_made());
  view_ = v;

  // While nothing moves, no run is on and the laser is off, the program's position is where the
  // motors stand.
  bool still = v.position == at_last_refresh_;
  at_last_refresh_ = v.position;
  if (!calibrated_ || (still && !running && !machine.laser_on_level && !v.firing)) {
    calibrated_ = true;
    calibration_ = {machine.position, Steps(v.position)};
  }
  TakeMarks(machine, running);
}

void StationWatch::TakeMarks(const MachineView& machine, bool running) {
  const uint64_t made = station_->marks_made();
  if (marks_taken_ > made) marks_taken_ = 0;
  // A source that holds only the last marks (a ring) is read from its oldest: the count it gives
  // may lie any distance ahead.
  for (uint64_t i = std::max(marks_taken_, station_->oldest_held()); i < made; ++i) {
    SimMark mark;
    if (!station_->mark(i, &mark)) continue;  // no longer held: passed over
    bool apart = i == 0 || Apart(mark.rotation, last_mark_.rotation) ||
                 Apart(mark.height, last_mark_.height) || Apart(mark.focus, last_mark_.focus);
    if (apart) marks_.Lift();
    last_mark_ = mark;
    GirdlePoint p = ToMachine(machine, running, {mark.rotation, mark.height, mark.focus});
    if (!std::isfinite(p.degree) || !std::isfinite(p.height) || !std::isfinite(p.focus)) continue;
    // Keep the drawing light: a mark within a hair of the last one kept adds nothing.
    if (marks_.pen_down && !marks_.lines.back().empty()) {
      const GirdlePoint& last = marks_.lines.back().back();
      if (std::fabs(NormalisedDegree(p.degree) - last.degree) < 0.05 &&
          std::fabs(p.height - last.height) < 0.5 && std::fabs(p.focus - last.focus) < 0.5 &&
          i + 1 < made)
        continue;
    }
    marks_.Add(p);
  }
  marks_taken_ = made;
}

void StationWatch::StartRun() {
  marks_.Clear();
  if (!station_) return;
  marks_taken_ = std::min(station_->run_first_mark(), station_->marks_made());
  // A watch that first sees the run in its middle pairs the marks with the machine where the
  // source saw both at rest before it (a pairing made now, the motors moving, would be off).
  StationCalibration before;
  if (station_->run_pairing(&before)) {
    calibrated_ = true;
    calibration_ = before;
  }
}

void StationWatch::PairAtRunStart(const MachineView& machine) {
  calibrated_ = true;
  calibration_.at = machine.position;
  for (int a = 0; a < 3; ++a) calibration_.steps[a] = station_->position(static_cast<SimAxis>(a));
  // The spindle carries the rotation offset during the run; the pairing is kept without it.
  calibration_.steps[0] -= static_cast<int32_t>(machine.scale.sign[0] * machine.rot_offset_steps);
}

GirdlePoint StationWatch::ToMachine(const MachineView& machine, bool running,
                                    const std::array<int32_t, 3>& steps) const {
  // During a run the spindle carries the rotation offset, which the degree does not show.
  double offset = running ? machine.scale.sign[0] * machine.rot_offset_steps : 0;
  return StationToMachine(machine.scale, calibration_, Steps(steps), offset);
}

bool StationWatch::Position(const MachineView& machine, bool running, GirdlePoint* p) const {
  if (!station_ || !calibrated_) return false;
  const GirdlePoint at = ToMachine(machine, running, view_.position);
  // No scale yet (a station before the parameters, a block no panel has filled): no place.
  if (!std::isfinite(at.degree) || !std::isfinite(at.height) || !std::isfinite(at.focus))
    return false;
  *p = at;
  return true;
}

}  // namespace gm
