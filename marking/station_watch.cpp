// Following the simulated station for the run monitor.
#include "marking/station_watch.h"

#include <cmath>
#include <cstdlib>

namespace gm {

namespace {

// Consecutive station marks further apart than this (half-steps, any axis) were not one stroke.
constexpr int32_t kMarkGap = 8;

std::array<double, 3> Steps(const std::array<int32_t, 3>& steps) {
  return {static_cast<double>(steps[0]), static_cast<double>(steps[1]),
          static_cast<double>(steps[2])};
}

}  // namespace

StationWatch::StationWatch(std::shared_ptr<SimulatedStation> station)
    : station_(std::move(station)) {
  if (station_) marks_taken_ = station_->marks().size();
}

void StationWatch::Follow(const MachineView& machine, bool running) {
  const SimulatedStation& s = *station_;
  StationView v;
  for (int a = 0; a < 3; ++a) v.position[a] = s.position(static_cast<SimAxis>(a));
  v.firing = s.laser_firing();
  v.vacuum = s.vacuum_on();
  v.lights = s.lights_on();
  v.view = s.view();
  v.faults = s.faults().size();
  v.marks = s.marks().size();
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
  const auto& marks = station_->marks();
  if (marks_taken_ > marks.size()) marks_taken_ = 0;
  for (size_t i = marks_taken_; i < marks.size(); ++i) {
    const SimMark& mark = marks[i];
    bool apart = i == 0 || std::abs(mark.rotation - last_mark_.rotation) > kMarkGap ||
                 std::abs(mark.height - last_mark_.height) > kMarkGap ||
                 std::abs(mark.focus - last_mark_.focus) > kMarkGap;
    if (apart) marks_.Lift();
    last_mark_ = mark;
    GirdlePoint p = ToMachine(machine, running, {mark.rotation, mark.height, mark.focus});
    // Keep the drawing light: a mark within a hair of the last one kept adds nothing.
    if (marks_.pen_down && !marks_.lines.back().empty()) {
      const GirdlePoint& last = marks_.lines.back().back();
      if (std::fabs(NormalisedDegree(p.degree) - last.degree) < 0.05 &&
          std::fabs(p.height - last.height) < 0.5 && std::fabs(p.focus - last.focus) < 0.5 &&
          i + 1 < marks.size())
        continue;
    }
    marks_.Add(p);
  }
  marks_taken_ = marks.size();
}

void StationWatch::StartRun() {
  marks_.Clear();
  if (station_) marks_taken_ = station_->marks().size();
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
  *p = ToMachine(machine, running, view_.position);
  return true;
}

}  // namespace gm
