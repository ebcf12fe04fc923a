// The simulated station as the run monitor sees it: where its motors stand, its outputs and lost
// steps, and what its laser marked, as lines on the girdle in the machine's units. The motor
// positions are paired with the machine's coordinates whenever the machine stands still outside
// a run with the laser off, and at the first record of a run. Without a station (a real machine)
// it holds nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "marking/machine_view.h"
#include "pathdata/girdle_geometry.h"
#include "pathdata/station_units.h"
#include "platform/sim_station.h"

namespace gm {

struct StationView {
  std::array<int32_t, 3> position{};  // half-steps: rotation, height, focus
  bool firing = false, vacuum = false, lights = false;
  int view = 0;
  size_t faults = 0;
  size_t marks = 0;
};

class StationWatch {
 public:
  // Marks the station made before now have no pairing with the machine and are left out.
  explicit StationWatch(std::shared_ptr<SimulatedStation> station);

  bool present() const { return station_ != nullptr; }
  // At a refresh: reads the station, pairs it if the machine is at rest and takes in the new
  // marks. `running`: a marking run is on (the spindle then carries the rotation offset).
  void Follow(const MachineView& machine, bool running);
  // A new run: its marks start afresh.
  void StartRun();
  // The run stands at its first record with the laser off: the motors are where the machine is,
  // but for the rotation offset.
  void PairAtRunStart(const MachineView& machine);

  const StationView& view() const { return view_; }
  const GirdleLines& marks() const { return marks_; }
  // Where the motors stand in the machine's units; false before any pairing or without station.
  bool Position(const MachineView& machine, bool running, GirdlePoint* p) const;

 private:
  GirdlePoint ToMachine(const MachineView& machine, bool running,
                        const std::array<int32_t, 3>& steps) const;
  void TakeMarks(const MachineView& machine, bool running);

  std::shared_ptr<SimulatedStation> station_;
  StationView view_;
  std::array<int32_t, 3> at_last_refresh_{};
  bool calibrated_ = false;
  StationCalibration calibration_;
  size_t marks_taken_ = 0;
  SimMark last_mark_{};
  GirdleLines marks_;
};

}  // namespace gm
