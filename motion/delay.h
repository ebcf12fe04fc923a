// Delay: the system's only timing means, a busy-wait count-down of n x 1000 + 1 passes.
#pragma once

#include <cstdint>

#include "core/loose.h"

namespace gm {

// Counts t = n x 1000 down to -1. The product must fit 32 bits (overflow before any waiting);
// a negative n waits no pass. Never sleeps, never yields, reads no clock.
void Delay(int32_t n);
// The same, with a loose count converted to 32 bits (ties to even) at the call.
void Delay(const Loose& n);

// Passes of the count-down loop made since the process started (for tests and benchmarks).
uint64_t DelayPasses();

}  // namespace gm
