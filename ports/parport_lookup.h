// Which port a Linux parallel-port device drives: /dev/parportN (character device 99:N) is the
// kernel's parport N, whose base I/O address /proc/sys/dev/parport/parportN/base-addr gives.
// The ppdev backend checks its device against the port file's base with these, and ppdev:auto
// finds its device by them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace gm {

// The places the kernel describes its parallel ports, and the way to learn an opened device's
// port number; tests point them at a scratch folder and a stand-in.
struct ParportSystem {
  std::string proc_root = "/proc/sys/dev/parport";  // parportN/base-addr: "888\t1912"
  std::string sysfs_root = "/sys/class/ppdev";      // parportN/device -> .../parport_pc.888
  std::string device_folder = "/dev";               // parportN
  // The port number N of an opened device, or -1 when it is no parallel-port device.
  std::function<int(int fd)> port_number = SystemPortNumber;

  // The minor number of a character device of major 99 (the ppdev devices), else -1.
  static int SystemPortNumber(int fd);
  std::string DevicePath(int number) const;
};

// The base address of parport `number`: the first number of its base-addr in /proc, or failing
// that the address in the name of its sysfs device (parport_pc.BASE, the PC-style driver).
// When neither tells, returns nothing and says in `why` what was read and what it held.
std::optional<int32_t> ParportBase(const ParportSystem& system, int number, std::string* why);

struct FoundParport {
  int number;
  std::string device;           // /dev/parportN
  std::optional<int32_t> base;  // unknown when neither /proc nor sysfs tells
};

// Every parallel port the kernel lists in /proc or sysfs, by number.
std::vector<FoundParport> FindParports(const ParportSystem& system);

// "888 (0x378)"
std::string PortAddressText(int32_t base);

// "/dev/parport0 at 768 (0x300), /dev/parport1 at 888 (0x378)"
std::string FoundParportsText(const std::vector<FoundParport>& ports);

}  // namespace gm
