// The port contract: the five routines of the two port-access libraries, as the routines call
// them, in front of the backend interface (port_backend.h) and the laser hold-off (laser_hold.h).
// Exactly one backend serves the process; it is chosen once at start (the simulated station unless
// told otherwise). Every call reaches it through the port layer's laser interlock
// (laser_interlock.h), which passes everything unchanged until the laser is held off: for the dry
// run from the start, else from a termination signal on. The routines mark the writes of each latch
// pass as one sequence, so that the re-latch of that hold-off never comes in between.
//
// All calls are made on the user-interface thread, never block beyond the byte transfer and
// report no failure to the caller except by raising a RuntimeError (a device that cannot be
// used). Port numbers are I/O-space addresses; values are bytes unless said otherwise.
#pragma once

#include <cstdint>

#include "ports/laser_hold.h"
#include "ports/port_backend.h"

namespace gm {

// The writes of one latch pass (or of the switch reading) form a sequence; sequences may nest.
void BeginLatchSequence();
void EndLatchSequence();
class LatchSequence {
 public:
  LatchSequence() { BeginLatchSequence(); }
  ~LatchSequence() { EndLatchSequence(); }
  LatchSequence(const LatchSequence&) = delete;
  LatchSequence& operator=(const LatchSequence&) = delete;
};

// The library routines, with the argument widths the callers convert to. Each first polls for a
// termination signal (termination.h), starts the guard process when one is owed (guard_link.h)
// and beats its heartbeat.
void out(int16_t port, int16_t value);
void outw(int32_t port, int32_t value);
int32_t inpb(int32_t port);
int16_t input_byte(int16_t which);
void outpor(int16_t port, int16_t value);

}  // namespace gm
