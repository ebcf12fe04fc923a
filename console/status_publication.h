// What the panel publishes in the status block (status/status_block.h) for the console: the
// machine, the operations running, the marking run's progress, the status line's captions and,
// on the simulated station, its motors, outputs, lost steps and marks. Filled at every routine
// event (repaint, yield, an operation's start and end) and at every output latch; it only reads.
#pragma once

#include <memory>

#include "ports/sim_station.h"

namespace gm {

// Starts the publication. `station`: the simulated station behind the ports, or null;
// `interlock_on`: the dry run's interlock holds the laser off.
void StartStatusPublication(std::shared_ptr<SimulatedStation> station, bool interlock_on);
// Stops it (tests).
void StopStatusPublication();

}  // namespace gm
