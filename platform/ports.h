// The port contract: the five routines of the two port-access libraries, as the routines call
// them, and the backend interface behind them. Exactly one backend serves the process; it is
// chosen once at start (the simulated station unless told otherwise).
//
// All calls are made on the user-interface thread, never block beyond the byte transfer and
// report no failure to the caller except by raising a RuntimeError (a device that cannot be
// used). Port numbers are I/O-space addresses; values are bytes unless said otherwise.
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
  // by their role (ppdev, the simulated station) need it; others ignore it.
  virtual void AttachRegisterBlock(int32_t base) { (void)base; }
};

// Makes `backend` the one the library routines call. Called once at start (and by tests).
void InstallPortBackend(std::shared_ptr<PortBackend> backend);
// The backend in use; a simulated station with default settings when none was installed.
PortBackend& CurrentPortBackend();
std::shared_ptr<PortBackend> CurrentPortBackendShared();

// The library routines, with the argument widths the callers convert to.
void out(int16_t port, int16_t value);
void outw(int32_t port, int32_t value);
int32_t inpb(int32_t port);
int16_t input_byte(int16_t which);
void outpor(int16_t port, int16_t value);

}  // namespace gm
