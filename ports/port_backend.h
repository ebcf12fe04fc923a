// The backend interface behind the port routines (ports.h): what a simulated station, a ppdev
// device, /dev/port, a trace wrapper or the laser interlock implements, where the register block
// of a PC's first parallel port sits, and the one backend the routines call.
#pragma once

#include <cstdint>
#include <memory>

namespace gm {

// The register block of a PC's first parallel port (0x378): data, status, control.
constexpr int32_t kFirstParallelPortBase = 888;

class PortBackend {
 public:
  virtual ~PortBackend() = default;

  // win2.dll out(port, value): puts the byte `value` on I/O port `port` before returning.
  virtual void Out(int16_t port, int16_t value) = 0;
  // win2.dll outw(port, value): one 16-bit write; low byte at `port`, high byte at `port` + 1.
  virtual void OutW(int32_t port, int32_t value) = 0;
  // win2.dll inpb(port): the byte now on `port`, in the low byte of the result.
  virtual int32_t InpB(int32_t port) = 0;
  // ut1.dll input_byte(1): the switch word of the switch card (bit 0 height, bit 4 focus,
  // 0 = switch closed).
  virtual int16_t InputByte(int16_t which) = 0;
  // ut1.dll outpor(769, value): puts the output byte on port 769.
  virtual void OutPor(int16_t port, int16_t value) = 0;

  // Tells the backend where the register block sits (data at `base`, status at `base` + 1,
  // control at `base` + 2) once the port file has been read. Backends that address registers
  // by their role (ppdev, the simulated station) need it; others ignore it. A backend whose
  // device is not the register block at `base` raises RuntimeError, ending the start-up.
  virtual void AttachRegisterBlock(int32_t base) { (void)base; }

  // The open device a process of its own (the guard, guard.h) can write the same registers
  // through: its kind and descriptor. None for a backend that lives in this process only.
  struct SharedDevice {
    enum class Kind { None, Ppdev, DevPort } kind = Kind::None;
    int fd = -1;
  };
  virtual SharedDevice Device() const { return {}; }
};

// Makes `backend` the one the library routines call, behind a new laser interlock that watches
// the register block at `starting_base` until one is attached. Called once at start (and by
// tests).
void InstallPortBackend(std::shared_ptr<PortBackend> backend,
                        int32_t starting_base = kFirstParallelPortBase);
// The backend as the routines reach it (the interlock in front of the one installed); a simulated
// station with default settings when none was installed.
PortBackend& CurrentPortBackend();

}  // namespace gm
