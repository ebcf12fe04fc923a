// The console's process side of the status block: what a panel published, put where the
// console's model reads it (this process's machine state, marking progress and console record,
// none of which a panel runs in here), and the station as the panel's simulated station was.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/console_state.h"
#include "console/station_watch.h"
#include "core/machine_state.h"
#include "marking/run_settings.h"
#include "status/status_block.h"

namespace gm {

// The station as last published; reads the record it is given.
class PublishedStation final : public StationSource {
 public:
  explicit PublishedStation(const StatusRecord* record) : r_(record) {}
  int32_t position(SimAxis axis) const override {
    return r_->station_position[static_cast<int>(axis)];
  }
  bool laser_firing() const override { return r_->flags & kStationFiring; }
  bool vacuum_on() const override { return r_->flags & kStationVacuum; }
  bool lights_on() const override { return r_->flags & kStationLights; }
  int view() const override { return (r_->flags & kStationView) ? 1 : 0; }
  size_t faults() const override { return static_cast<size_t>(r_->station_faults); }
  uint64_t marks_made() const override { return r_->marks_total; }
  uint64_t oldest_held() const override {
    return r_->marks_total > kMarkRingSize ? r_->marks_total - kMarkRingSize : 0;
  }
  bool mark(uint64_t i, SimMark* out) const override;
  uint64_t run_first_mark() const override { return r_->run_first_mark; }
  bool run_pairing(StationCalibration* out) const override;

 private:
  const StatusRecord* r_;
};

// What in the record no panel publishes (a count, index or number out of what the console's
// fields hold or the panel's own could have held: random bytes in the block, a block written by
// another program), in a few words; empty when the record can be shown.
std::string RecordProblem(const StatusRecord& r);

// The panel's machine state as `r` publishes it (its settings, position, jog, laser bit and
// stop) into `m` and `run`, which need not be this process's own. Only for a record
// RecordProblem passed.
void MirrorMachine(const StatusRecord& r, MachineState& m, MarkingRunSettings& run);

// Puts the record into this process's machine state, run settings, marking progress and console
// record; false, with nothing mirrored, when RecordProblem finds it unfit.
bool MirrorRecord(const StatusRecord& r);
// The same for a record RecordProblem has just passed, without checking it again.
void MirrorCheckedRecord(const StatusRecord& r);

// The captions published since `*taken` (a count of captions_total), oldest first; those that
// the ring no longer holds are passed over. Only for a record RecordProblem passed.
std::vector<ConsoleMessage> NewCaptions(const StatusRecord& r, uint64_t* taken);

}  // namespace gm
