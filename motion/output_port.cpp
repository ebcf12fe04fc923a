// The output byte to the data register (mode 1) or to port 769 (mode 0).
#include "motion/output_port.h"

#include "core/machine_state.h"
#include "platform/guard_link.h"
#include "platform/ports.h"
#include "platform/runtime_error.h"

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
    if (m.PortBase > 32767) {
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
    for (int i = 0; i < times; ++i) outpor(769, byte);
  }
}

}  // namespace gm

namespace gm {

void NoteLatchPass(const Loose& motor_byte, const Loose& output_byte) {
  if (!SharedGuardPage()) return;
  const MachineState& m = Machine();
  // A field that is no number fails the pass's own conversion; the note keeps the last pass.
  auto whole = [](const Loose& value, int* out) {
    return ResumeNext([&] { *out = static_cast<int>(value.ToDouble()); });
  };
  LatchWord pass;
  const bool register_block = m.PortMode == 1;
  if (register_block) {
    // The latch writes address the control register with a 16-bit port: a block above that is
    // never latched.
    if (!RegisterBlockPresent() || m.PortBase > 32765 || m.PortBase < 0) return;
    pass.route = OutputRoute::RegisterBlock;
    int motor = 0;
    if (!whole(m.PortBase, &pass.base) || !whole(motor_byte, &motor)) return;
    pass.motor_byte = motor & 0xFF;
  } else {
    pass.route = OutputRoute::Port769;
  }
  int output = 0;
  if (!whole(output_byte, &output)) return;
  pass.output_byte = output & 0xFF;
  pass.off_level_bit_set = LaserOffLevelBitSet();
  pass.held_off = LaserHeldOff();
  GuardNoteLatchPass(pass);
}

}  // namespace gm
