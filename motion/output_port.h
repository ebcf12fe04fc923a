// WriteOutputPort: sends the output byte to wherever the port mode puts it.
#pragma once

#include "core/loose.h"

namespace gm {

// Mode 1: out(PortBase, value), or outw(PortBase, value x 256) when PortBase is above 32767.
// Mode 0: outpor(769, value).
void WriteOutputPort(const Loose& value);
// The same write made `times` times in a row, the port and the value converted once.
void WriteOutputPortTimes(const Loose& value, int times);

// True when the register block has an address (PortBase set, from the port file). Writes and
// reads of PortBase, PortBase + 1 and PortBase + 2 are made only then.
bool RegisterBlockPresent();

}  // namespace gm
