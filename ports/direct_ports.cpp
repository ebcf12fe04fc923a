// The /dev/port and ppdev backends.
#include "ports/direct_ports.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/paths.h"

namespace gm {

namespace {

// Ports 0x000 to 0x0FF are the system board's own chips.
constexpr int32_t kLowestPort = 0x100;

// The choice that finds the device by the port file's base.
constexpr const char* kAutoChoice = "ppdev:auto";

std::string PortText(int32_t port) {
  return "port " + std::to_string(port);
}

// The wording shared by the two refusals of CheckDeviceIsPortAt, so that both tell the operator
// which address the device was compared with.
std::string PortFileNames(int32_t base) {
  return std::string("the port file ") + kPortFilePath + " names " + PortAddressText(base);
}

// An error of 0 means that the transfer ended short without a system error. The callers pass errno
// only after a negative result, because otherwise it may still hold the number of some earlier
// failure.
RuntimeError TransferError(const std::string& device, const std::string& what, int error) {
  return RuntimeError(ErrorCode::DeviceUnavailable, device,
                      what + " failed: " + (error ? std::strerror(error) : "short transfer"));
}

}  // namespace

// Turns an errno value into the error to throw. The two permission cases become
// PathFileAccessError and the others DeviceUnavailable; the kind of device changes just the advice
// in the text. The caller passes the number in, so it must take it from errno before another
// system call can overwrite it.
RuntimeError DeviceOpenError(DeviceKind kind, const std::string& device, int error) {
  switch (error) {
    case ENOENT:
      return RuntimeError(ErrorCode::DeviceUnavailable, device,
                          kind == DeviceKind::Ppdev ? "no such device; is the ppdev module loaded?"
                                                    : "no such device");
    case EACCES:
      return RuntimeError(ErrorCode::PathFileAccessError, device,
                          kind == DeviceKind::Ppdev
                              ? "permission denied: needs read and write permission on the "
                                "device (usually membership of its group, lp)"
                              : "permission denied: needs read and write permission on the "
                                "device and the CAP_SYS_RAWIO capability");
    case EPERM:
      return RuntimeError(ErrorCode::PathFileAccessError, device,
                          kind == DeviceKind::Ppdev
                              ? "operation not permitted: needs read and write permission on "
                                "the device"
                              : "operation not permitted: needs the CAP_SYS_RAWIO capability "
                                "(and no kernel lockdown)");
    // Comes from the claim rather than from opening: a file that is no parallel port can open well
    // and then not know the request.
    case ENOTTY:
      return RuntimeError(ErrorCode::DeviceUnavailable, device, "not a parallel port");
    default:
      return RuntimeError(ErrorCode::DeviceUnavailable, device, std::strerror(error));
  }
}

// ---- /dev/port ----

DevPortBackend::DevPortBackend(std::string path, int32_t switch_card_port)
    : path_(path.empty() ? kDefaultPath : std::move(path)), switch_card_port_(switch_card_port) {
  // O_CLOEXEC keeps the descriptor out of programs this process may start, which would otherwise
  // inherit access to the ports.
  fd_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) throw DeviceOpenError(DeviceKind::DevPort, path_, errno);
}

DevPortBackend::~DevPortBackend() {
  if (fd_ >= 0) ::close(fd_);
}

void DevPortBackend::Out(int16_t port, int16_t value) {
  // Keeps the low eight bits, so 0x1FF and -1 both go out as 255.
  unsigned char byte = static_cast<unsigned char>(value & 0xFF);
  Write(port, &byte, 1);
}

void DevPortBackend::OutW(int32_t port, int32_t value) {
  // Low byte at `port`, high byte at `port` + 1, in one transfer (the device writes them in
  // that order, one port each).
  unsigned char bytes[2] = {static_cast<unsigned char>(value & 0xFF),
                            static_cast<unsigned char>((value >> 8) & 0xFF)};
  // For 0x1234 at port 888, 0x34 goes to 888 and 0x12 to 889. At port 65535 the call is refused,
  // since the second byte would fall on 65536.
  Write(port, bytes, 2);
}

int32_t DevPortBackend::InpB(int32_t port) {
  return Read(port);
}

int16_t DevPortBackend::InputByte(int16_t which) {
  (void)which;  // always 1: the card's one input
  // Zero stands for no port set. CheckPort would refuse port 0 as well, but its message would not
  // say that a setting is absent.
  if (switch_card_port_ == 0) {
    throw RuntimeError(ErrorCode::DeviceUnavailable, path_,
                       "input_byte: no switch card input port is set");
  }
  return Read(switch_card_port_);
}

void DevPortBackend::OutPor(int16_t port, int16_t value) {
  Out(port, value);
}

// Tests the first and the last port of the transfer, and runs before the system call, so a refused
// transfer moves no byte. With a count of 2, the highest first port allowed is 65534.
void DevPortBackend::CheckPort(int32_t port, int count) const {
  if (port < kLowestPort || port + count - 1 > 0xFFFF) {
    throw RuntimeError(ErrorCode::DeviceUnavailable, path_,
                       PortText(port) + " refused: only ports 256 to 65535 are for the machine");
  }
}

void DevPortBackend::Write(int32_t port, const unsigned char* bytes, int count) {
  CheckPort(port, count);
  // In this device the file offset is the port number. pwrite takes the offset with the call, so
  // no file position has to be set beforehand or kept between calls.
  ssize_t done = ::pwrite(fd_, bytes, count, port);
  if (done != count) throw TransferError(path_, "write to " + PortText(port), done < 0 ? errno : 0);
}

unsigned char DevPortBackend::Read(int32_t port) {
  CheckPort(port, 1);
  unsigned char byte = 0;
  ssize_t done = ::pread(fd_, &byte, 1, port);
  if (done != 1) throw TransferError(path_, "read of " + PortText(port), done < 0 ? errno : 0);
  return byte;
}

// ---- ppdev ----

PpdevBackend::Ioctl PpdevBackend::SystemIoctl() {
  // ioctl takes variable arguments, so the lambda gives it the fixed form that the constructors
  // accept. A function passed in its place must also return nonzero on failure and set errno,
  // which Claim and Call read.
  return [](int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); };
}

PpdevBackend::PpdevBackend(std::string device, Ioctl ioctl, ParportSystem system)
    : device_(std::move(device)), ioctl_(std::move(ioctl)), system_(std::move(system)) {
  // Opening does not claim the port; that waits for AttachRegisterBlock, which has the base to
  // compare with.
  Open();  // a missing device or one not permitted is said at once
}

// Opens nothing yet, since the base is not known. Until AttachRegisterBlock finds the device,
// device_ holds the choice itself, so errors name what the operator asked for.
PpdevBackend::PpdevBackend(FindAtAttach, Ioctl ioctl, ParportSystem system)
    : device_(kAutoChoice),
      ioctl_(std::move(ioctl)),
      system_(std::move(system)),
      find_at_attach_(true) {}

PpdevBackend::~PpdevBackend() {
  // Negative when no device was opened or when Claim closed it after a failure. Otherwise the
  // release comes first, as it needs the open descriptor; its result is not used, because the
  // close follows either way.
  if (fd_ < 0) return;
  ioctl_(fd_, PPRELEASE, nullptr);
  ::close(fd_);
}

void PpdevBackend::Open() {
  fd_ = ::open(device_.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) throw DeviceOpenError(DeviceKind::Ppdev, device_, errno);
}

// Claiming the port is the kernel driver's first write to it (control 0x0c, a rising bit 2 that
// clocks the motor latch of whatever is wired there), so it comes only once the device is known to
// be the port at the port file's base.
void PpdevBackend::Claim() {
  if (ioctl_(fd_, PPCLAIM, nullptr) != 0) {
    // Saved before the close, which may set errno itself.
    int error = errno;  // ENOTTY: the file is no parallel-port device
    ::close(fd_);
    // Marks the descriptor as closed, so that the destructor neither releases nor closes a number
    // that may by then belong to another file.
    fd_ = -1;
    throw DeviceOpenError(DeviceKind::Ppdev, device_, error);
  }
}

// Finds or checks the device first and claims it second, so a device at another address is never
// claimed. The block counts as attached only after both steps succeed; on a failure the error goes
// on to the caller and is also kept for later port calls.
void PpdevBackend::AttachRegisterBlock(int32_t base) {
  try {
    if (find_at_attach_) {
      OpenDeviceOfPortAt(base);
    } else {
      CheckDeviceIsPortAt(base);
    }
    Claim();
  } catch (const RuntimeError& refused) {
    // Kept so that Unreachable can throw it again: a port call made after a failed attach then
    // reports why the attach failed, not merely that nothing is attached.
    refusal_ = refused;
    attached_ = false;
    throw;
  }
  // A successful attach drops the reason for an earlier failure, which would otherwise still be
  // reported for a port outside the block.
  refusal_.reset();
  base_ = base;
  attached_ = true;
}

// Returns quietly only if the device's base is known and equals the given one. An unknown base is
// refused just like a different one. The base comes from the system's records through system_, and
// the device is not claimed for it.
void PpdevBackend::CheckDeviceIsPortAt(int32_t base) const {
  const int number = system_.port_number(fd_);
  std::string why;
  std::optional<int32_t> device_base;
  if (number < 0) {
    why = "it is not a parallel-port device (character device 99:N)";
  } else {
    // When no base comes back, the text in why goes into the refusal below.
    device_base = ParportBase(system_, number, &why);
  }
  if (!device_base) {
    throw RuntimeError(ErrorCode::DeviceUnavailable, device_,
                       "cannot tell which parallel port this is, so it is not driven: " + why +
                           "; " + PortFileNames(base));
  }
  if (*device_base == base) return;
  std::string detail =
      "is the parallel port at " + PortAddressText(*device_base) + ", but " + PortFileNames(base);
  // The device is already refused here; the search serves the message alone, to name the device
  // that would fit.
  const std::vector<FoundParport> ports = FindParports(system_);
  auto right = std::find_if(ports.begin(), ports.end(),
                            [&](const FoundParport& p) { return p.base && *p.base == base; });
  // With base 888 and a match at /dev/parport1, the advice reads "use ppdev:/dev/parport1 (the
  // port at 888) or ppdev:auto", and both are choices that MakeDirectBackend accepts.
  if (right != ports.end()) {
    detail += "; use ppdev:" + right->device + " (the port at " + std::to_string(base) + ") or " +
              kAutoChoice;
  } else {
    detail += "; no parallel port is at " + std::to_string(base) +
              " (ports found: " + FoundParportsText(ports) + ")";
  }
  throw RuntimeError(ErrorCode::DeviceUnavailable, device_, detail);
}

void PpdevBackend::OpenDeviceOfPortAt(int32_t base) {
  const std::vector<FoundParport> ports = FindParports(system_);
  // Takes the first port with this base. A port whose base could not be found has an empty value
  // and cannot match.
  auto right = std::find_if(ports.begin(), ports.end(),
                            [&](const FoundParport& p) { return p.base && *p.base == base; });
  if (right == ports.end()) {
    const std::string at =
        std::string("at ") + PortAddressText(base) + ", the port file " + kPortFilePath + "'s base";
    // Tells two cases apart: no parallel ports at all, where the driver module may not be loaded,
    // and ports present but none at this base, where the list shows what was found.
    throw RuntimeError(
        ErrorCode::DeviceUnavailable, kAutoChoice,
        ports.empty() ? "no parallel ports found in " + system_.proc_root + " or " +
                            system_.sysfs_root + " (is parport_pc loaded?); " + "none is " + at
                      : "no parallel port " + at + "; ports found: " + FoundParportsText(ports));
  }
  // Replaces the choice text with the device's own path before opening, so errors from here on
  // name the real device.
  device_ = right->device;
  Open();
}

// The kernel's PC-style port driver passes register values through unchanged: PPWCONTROL
// writes control bits 0-3 as given and PPRSTATUS returns the status register as it reads.
// The inversions of nStrobe, nAutoFd, nSelectIn (control bits 0, 1, 3) and Busy (status bit 7)
// happen in the port hardware, exactly as with a direct register access, so nothing here is
// inverted.
void PpdevBackend::Write(int32_t port, int value) {
  if (!attached_) Unreachable(port);
  // The block is three ports long: with base 888, the data register is 888, the status register
  // 889 and the control register 890.
  if (port == base_) {
    Call(PPWDATA, "PPWDATA", static_cast<unsigned char>(value));
  } else if (port == base_ + 2) {
    Call(PPWCONTROL, "PPWCONTROL", static_cast<unsigned char>(value));
  } else if (port == base_ + 1) {
    // The status register is read-only: a write changes nothing.
  } else {
    // Any other port is an error and not ignored, so a write meant for hardware outside the block
    // cannot go missing unnoticed.
    Unreachable(port);
  }
}

void PpdevBackend::Out(int16_t port, int16_t value) {
  Write(port, value & 0xFF);
}

void PpdevBackend::OutW(int32_t port, int32_t value) {
  // Low byte at `port`, high byte at `port` + 1.
  Write(port, value & 0xFF);
  // Two separate requests, not one transfer as with /dev/port. At the base, 0x1234 puts 0x34 in
  // the data register, and 0x12 falls on the status register, where it has no effect. At base + 1
  // the low byte is dropped and the high byte reaches the control register.
  Write(port + 1, (value >> 8) & 0xFF);
}

int32_t PpdevBackend::InpB(int32_t port) {
  // Checked before the comparisons, because base_ means nothing until a block is attached.
  if (!attached_) Unreachable(port);
  if (port == base_ + 1) return Call(PPRSTATUS, "PPRSTATUS", 0);
  if (port == base_) return Call(PPRDATA, "PPRDATA", 0);
  if (port == base_ + 2) return Call(PPRCONTROL, "PPRCONTROL", 0);
  Unreachable(port);
}

int16_t PpdevBackend::InputByte(int16_t which) {
  (void)which;
  throw RuntimeError(ErrorCode::DeviceUnavailable, device_,
                     "input_byte: the switch card is not reachable through a parallel-port "
                     "device; use the dev-port backend in port mode 0");
}

void PpdevBackend::OutPor(int16_t port, int16_t value) {
  (void)value;
  throw RuntimeError(ErrorCode::DeviceUnavailable, device_,
                     "outpor(" + std::to_string(port) +
                         ") is not reachable through a parallel-port device; use the dev-port "
                         "backend in port mode 0");
}

unsigned char PpdevBackend::Call(unsigned long request, const char* name, unsigned char value) {
  // The driver gets the address of value: a write request takes the byte from it, and a read
  // request stores its result there. That is why one function serves both, and why readers pass 0
  // and use the returned byte.
  if (ioctl_(fd_, request, &value) != 0) throw TransferError(device_, name, errno);
  return value;
}

void PpdevBackend::Unreachable(int32_t port) const {
  // The stored reason goes first, as it explains the failure better than the port number does.
  // Without one, the message gives the block served, such as 888 to 890 for base 888.
  if (refusal_) throw *refusal_;
  std::string block =
      attached_ ? "the register block " + std::to_string(base_) + " to " + std::to_string(base_ + 2)
                : "a register block (none attached: no port file)";
  throw RuntimeError(ErrorCode::DeviceUnavailable, device_,
                     PortText(port) + " is not reachable: the device serves only " + block);
}

// ---- the choice ----

std::shared_ptr<PortBackend> MakeDirectBackend(const std::string& choice,
                                               int32_t switch_card_port) {
  // Cuts the prefix off by its length without checking it, so the prefix must have been tested
  // first.
  auto rest = [&](const std::string& prefix) { return choice.substr(prefix.size()); };
  if (choice == "dev-port") return std::make_shared<DevPortBackend>("", switch_card_port);
  if (choice.rfind("dev-port:", 0) == 0) {
    // With nothing after the colon the path is empty, and the backend's constructor then takes its
    // default, just as for plain dev-port.
    return std::make_shared<DevPortBackend>(rest("dev-port:"), switch_card_port);
  }
  if (choice == "ppdev") return std::make_shared<PpdevBackend>("/dev/parport0");
  // Must stand before the test for the ppdev: prefix, which this choice also matches; otherwise a
  // device file named "auto" would be opened.
  if (choice == kAutoChoice) return std::make_shared<PpdevBackend>(PpdevBackend::FindAtAttach{});
  if (choice.rfind("ppdev:", 0) == 0) return std::make_shared<PpdevBackend>(rest("ppdev:"));
  throw RuntimeError(
      ErrorCode::DeviceUnavailable, choice,
      "unknown port backend; use ppdev:/dev/parportN, ppdev:auto or dev-port[:PATH]");
}

}  // namespace gm
