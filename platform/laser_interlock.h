// The laser interlock for dry runs: a port backend placed in front of the real one that holds the
// laser bit (output byte bit 6) at its off level in every byte that reaches the output latch,
// whatever the routines write. Motor bytes and every other bit pass unchanged, so the axes move
// exactly as they would with the laser armed.
//
// Which data bytes are output bytes follows the latch protocol: in port mode 1 the data register
// carries both the motor byte (bits 4-7 the focus coils, so bit 6 is a coil there) and the output
// byte. A data byte written after a rising edge of control bit 2 (the motor latch strobe) and
// before the next falling edge of control bit 1 (the output latch strobe) is an output byte;
// any other data byte is a motor byte. Port 769 (ut1's outpor, port mode 0) only ever takes the
// output byte, and outw(base, word), the path for a register block above port 32767, carries it
// in the word's high byte.
//
// Place it below the trace wrapper, MakeTracingBackend(MakeLaserInterlock(station, ...)), so the
// trace shows the bytes the routines sent.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/ports.h"

namespace gm {

// `starting_base` is where the register block is watched until the port file attaches it (the
// base the backend answers at before that). `off_level_bit_set` tells, at every byte, whether the
// laser's off level is bit 6 set (the laser fires while the bit is 0) or clear; it is asked each
// time because the parameter that sets the polarity can be read again while the program runs.
std::shared_ptr<PortBackend> MakeLaserInterlock(std::shared_ptr<PortBackend> inner,
                                                int32_t starting_base,
                                                std::function<bool()> off_level_bit_set);

}  // namespace gm
