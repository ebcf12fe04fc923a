// The backends that reach real ports, chosen once at start instead of the simulated station:
// the raw I/O space through /dev/port, and a Linux parallel-port device through ppdev.
// Both raise RuntimeError naming the device when it cannot be opened or a transfer fails.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "files/runtime_error.h"
#include "ports/parport_lookup.h"
#include "ports/port_backend.h"

namespace gm {

// The I/O space as a file: the byte at offset P is port P. Every routine reaches its port
// directly (out, outw, inpb, outpor; input_byte reads the switch card's input port).
// On the real /dev/port the process needs read-write access to it and CAP_SYS_RAWIO.
// Ports below 0x100 belong to the system board (DMA, interrupt and timer chips, keyboard
// controller) and are refused: a stray access there can hang the computer.
class DevPortBackend : public PortBackend {
 public:
  static constexpr const char* kDefaultPath = "/dev/port";

  // `switch_card_port`: the port input_byte(1) reads (the switch card's input); 0 = none.
  DevPortBackend(std::string path, int32_t switch_card_port);
  ~DevPortBackend() override;
  DevPortBackend(const DevPortBackend&) = delete;
  DevPortBackend& operator=(const DevPortBackend&) = delete;

  void Out(int16_t port, int16_t value) override;
  void OutW(int32_t port, int32_t value) override;
  int32_t InpB(int32_t port) override;
  int16_t InputByte(int16_t which) override;
  void OutPor(int16_t port, int16_t value) override;
  SharedDevice Device() const override { return {SharedDevice::Kind::DevPort, fd_}; }

  const std::string& path() const { return path_; }

 private:
  void Write(int32_t port, const unsigned char* bytes, int count);
  unsigned char Read(int32_t port);
  void CheckPort(int32_t port, int count) const;

  std::string path_;
  int32_t switch_card_port_;
  int fd_ = -1;
};

// A parallel port claimed through ppdev (/dev/parportN). Only the register block attached at
// start is reachable: data register (PPWDATA, PPRDATA), status (PPRSTATUS) and control
// (PPWCONTROL, PPRCONTROL). Port 769 and the switch card (port mode 0) are not.
// The kernel numbers its ports in the order it finds them, so /dev/parport0 need not be the port
// the port file names: the attach refuses a device whose port sits at another base, or whose
// base cannot be learnt, before anything is written.
class PpdevBackend : public PortBackend {
 public:
  // The ioctl calls, replaceable for tests: (fd, request, arg) -> 0, or -1 with errno set.
  using Ioctl = std::function<int(int fd, unsigned long request, void* arg)>;
  static Ioctl SystemIoctl();

  // Opens `device`; the port is claimed at the attach, once the device is known to be the port
  // at the port file's base.
  explicit PpdevBackend(std::string device, Ioctl ioctl = SystemIoctl(), ParportSystem system = {});
  // ppdev:auto: opens and claims nothing until the attach, which takes the device of the port
  // at the attached base.
  struct FindAtAttach {};
  explicit PpdevBackend(FindAtAttach, Ioctl ioctl = SystemIoctl(), ParportSystem system = {});
  ~PpdevBackend() override;
  PpdevBackend(const PpdevBackend&) = delete;
  PpdevBackend& operator=(const PpdevBackend&) = delete;

  void Out(int16_t port, int16_t value) override;
  void OutW(int32_t port, int32_t value) override;
  int32_t InpB(int32_t port) override;
  int16_t InputByte(int16_t which) override;
  void OutPor(int16_t port, int16_t value) override;
  // The register block at `base` (the port file's): raises RuntimeError naming the device when
  // the device's port is not the one at `base`, its base is unknown, or (auto) none is there.
  void AttachRegisterBlock(int32_t base) override;
  SharedDevice Device() const override { return {SharedDevice::Kind::Ppdev, fd_}; }

  const std::string& device() const { return device_; }

 private:
  void Open();
  void Claim();
  void CheckDeviceIsPortAt(int32_t base) const;
  void OpenDeviceOfPortAt(int32_t base);
  void Write(int32_t port, int value);
  unsigned char Call(unsigned long request, const char* name, unsigned char value);
  [[noreturn]] void Unreachable(int32_t port) const;

  std::string device_;  // "ppdev:auto" until an auto backend's attach finds its device
  Ioctl ioctl_;
  ParportSystem system_;
  bool find_at_attach_ = false;
  int fd_ = -1;
  bool attached_ = false;
  int32_t base_ = 0;
  std::optional<RuntimeError> refusal_;  // why the attach refused: said again at every access
};

// The backend a command-line choice names: "dev-port" (/dev/port), "dev-port:PATH",
// "ppdev:DEVICE" ("ppdev" alone: /dev/parport0), "ppdev:auto" (the port at the port file's base).
// Anything else raises RuntimeError.
std::shared_ptr<PortBackend> MakeDirectBackend(const std::string& choice, int32_t switch_card_port);

// The error for a device that could not be opened or claimed, by errno: missing (ENOENT),
// not permitted (EACCES, EPERM: what is needed is named), not a parallel port (ENOTTY), other.
enum class DeviceKind { DevPort, Ppdev };
RuntimeError DeviceOpenError(DeviceKind kind, const std::string& device, int error);

}  // namespace gm
