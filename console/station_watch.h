// The simulated station as the console sees it: where its motors stand, its outputs and lost
// steps, and what its laser marked, as lines on the girdle in the machine's units. The motor
// positions are paired with the machine's coordinates whenever the machine stands still outside
// a run with the laser off, and at the first record of a run. Without a station (a real machine)
// it holds nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "console/machine_view.h"
#include "pathdata/girdle_geometry.h"
#include "pathdata/station_units.h"
#include "ports/sim_station.h"

namespace gm {

// What the watch reads of a station: the simulated one itself, or what a panel published of it.
class StationSource {
 public:
  virtual ~StationSource() = default;
  virtual int32_t position(SimAxis axis) const = 0;
  virtual bool laser_firing() const = 0;
  virtual bool vacuum_on() const = 0;
  virtual bool lights_on() const = 0;
  virtual int view() const = 0;
  virtual size_t faults() const = 0;
  // Marks made so far, and mark `i` of them while it is still held (false once it is not).
  virtual uint64_t marks_made() const = 0;
  virtual bool mark(uint64_t i, SimMark* out) const = 0;
  // The first mark still held: the marks before it are passed over unread.
  virtual uint64_t oldest_held() const { return 0; }
  // The first mark of the marking run under way, where the source knows it; otherwise the marks
  // made so far (a run seen start takes only the marks that come after).
  virtual uint64_t run_first_mark() const { return marks_made(); }
  // Where the motors stood, the machine at rest, before the marking run under way began; false
  // where the source does not know.
  virtual bool run_pairing(StationCalibration*) const { return false; }
};
// The simulated station as a source; null for null.
std::shared_ptr<StationSource> SourceOfStation(std::shared_ptr<SimulatedStation> station);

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
  explicit StationWatch(std::shared_ptr<StationSource> station);

  bool present() const { return station_ != nullptr; }
  // At a refresh: reads the station, pairs it if the machine is at rest and takes in the new
  // marks. `running`: a marking run is on (the spindle then carries the rotation offset).
  void Follow(const MachineView& machine, bool running);
  // A new run: its marks start afresh, from the run's first mark where the source knows it.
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

  std::shared_ptr<StationSource> station_;
  StationView view_;
  std::array<int32_t, 3> at_last_refresh_{};
  bool calibrated_ = false;
  StationCalibration calibration_;
  uint64_t marks_taken_ = 0;
  SimMark last_mark_{};
  GirdleLines marks_;
};

}  // namespace gm
