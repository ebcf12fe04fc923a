// Reads a machine trace (one line per port call, delay and yield) back into the motion it made:
// the latch passes turned into the steps of each axis and the changes of the machine outputs,
// grouped into moves and yield-paced segments, so that a change of behaviour reads as a short
// diff instead of thousands of port writes.
#pragma once

#include <istream>
#include <string>

namespace gm {

// The motion summary of the trace read from `trace`, as text, one line per move, segment or
// event (see the summary's own header lines for its terms).
std::string DecodeTrace(std::istream& trace);

}  // namespace gm
