// The output byte to the data register (mode 1) or to port 769 (mode 0).
#include "motion/output_port.h"

#include "core/machine_state.h"
#include "ports/ports.h"
#include "station/latch_protocol.h"

namespace gm {

bool RegisterBlockPresent() {
  return !Machine().PortBase.IsEmpty();
}

void WriteOutputPort(const Loose& value) {
  WriteOutputPortTimes(value, 1);
}

void WriteOutputPortTimes(const Loose& value, int times) {
  const MachineState& m = Machine();
  if (m.PortMode == 1) {
    // The data register has no address until the port file gives PortBase: never port 0.
    if (!RegisterBlockPresent()) return;
    if (m.PortBase > kLargestOutPort) {
      // A card above the 16-bit port range takes the byte as the high byte of a word write.
      const int32_t port = m.PortBase.ToInt32();
      const int32_t word = (value * 256).ToInt32();
      for (int i = 0; i < times; ++i) outw(port, word);
    } else {
      const int16_t port = m.PortBase.ToInt16();
      const int16_t byte = value.ToInt16();
      for (int i = 0; i < times; ++i) out(port, byte);
    }
  } else {
    const int16_t byte = value.ToInt16();
    for (int i = 0; i < times; ++i) outpor(kOutputLatchPort, byte);
  }
}

}  // namespace gm
