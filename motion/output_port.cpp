// The output byte to the data register (mode 1) or to port 769 (mode 0).
#include "motion/output_port.h"

#include "core/machine_state.h"
#include "platform/ports.h"

namespace gm {

bool RegisterBlockPresent() {
  return !Machine().PortBase.IsEmpty();
}

void WriteOutputPort(const Loose& value) {
  const MachineState& m = Machine();
  if (m.PortMode == 1) {
    // The data register has no address until the port file gives PortBase: never port 0.
    if (!RegisterBlockPresent()) return;
    if (m.PortBase > 32767) {
      // A card above the 16-bit port range takes the byte as the high byte of a word write.
      int32_t port = m.PortBase.ToInt32();
      int32_t word = (value * 256).ToInt32();
      outw(port, word);
    } else {
      int16_t port = m.PortBase.ToInt16();
      int16_t byte = value.ToInt16();
      out(port, byte);
    }
  } else {
    outpor(769, value.ToInt16());
  }
}

}  // namespace gm
