// The direct backends, on regular files only: /dev/port's byte-per-port layout, ppdev through a
// stand-in for its ioctl calls and a kernel's port list in a scratch folder, and the errors of
// devices that cannot be opened.
#include "ports/direct_ports.h"

#include <gtest/gtest.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>  // _IO/_IOR/_IOW, which the ppdev request numbers expand to
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "motion/stepper.h"
#include "support/station_fixture.h"

namespace gm {
namespace {

class DirectPortsTest : public test::StationTest {
 protected:
  // A stand-in for the I/O space: 1024 zero bytes.
  std::string PortFile() { return WriteFile("ports.bin", std::string(1024, '\0')); }
  int ByteAt(const std::string& path, int offset) {
    return static_cast<unsigned char>(ReadFile(path).at(offset));
  }
  // Runs `open`, expects a RuntimeError of `code` whose text names `device` and holds `hint`.
  template <typename Open>
  void ExpectOpenError(Open open, ErrorCode code, const std::string& device,
                       const std::string& hint) {
    try {
      open();
      ADD_FAILURE() << "no error for " << device;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.code(), code) << e.what();
      EXPECT_NE(std::string(e.what()).find(device), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(hint), std::string::npos) << e.what();
    }
  }

  // The kernel's account of its parallel ports, below the scratch folder; the opened device
  // answers `device_number` (-1: no parallel-port device).
  ParportSystem Kernel(int device_number = 0) {
    ParportSystem system;
    system.proc_root = scratch + "/proc";
    system.sysfs_root = scratch + "/sys";
    system.device_folder = scratch + "/dev";
    system.port_number = [device_number](int) { return device_number; };
    return system;
  }
  // /proc/sys/dev/parport/parportN/base-addr
  void ProcPort(int n, const std::string& base_addr) {
    WriteFile("proc/parport" + std::to_string(n) + "/base-addr", base_addr);
  }
  // /sys/class/ppdev/parportN/device, a link to the port's device
  void SysfsPort(int n, const std::string& target) {
    std::string folder = scratch + "/sys/parport" + std::to_string(n);
    std::filesystem::create_directories(folder);
    std::filesystem::create_symlink(target, folder + "/device");
  }
  // /dev/parportN, a regular file (the fake ioctl does the rest)
  std::string DeviceFile(int n) { return WriteFile("dev/parport" + std::to_string(n), ""); }
  // A kernel with one port, parport0 at 888, and its device.
  ParportSystem KernelWithPortAt888() {
    ProcPort(0, "888\t1912\n");
    return Kernel(0);
  }
};

TEST_F(DirectPortsTest, DevPortPutsEachByteAtItsPortOffset) {
  std::string path = PortFile();
  {
    DevPortBackend ports(path, 770);
    ports.Out(888, 67);
    ports.OutW(900, 0x4321);  // low byte at 900, high byte at 901
    ports.OutPor(769, 200);
    ports.Out(890, 0x1FF);  // a port takes the low byte
  }
  EXPECT_EQ(ByteAt(path, 888), 67);
  EXPECT_EQ(ByteAt(path, 900), 0x21);
  EXPECT_EQ(ByteAt(path, 901), 0x43);
  EXPECT_EQ(ByteAt(path, 769), 200);
  EXPECT_EQ(ByteAt(path, 890), 0xFF);
  EXPECT_EQ(ByteAt(path, 889), 0);
}

TEST_F(DirectPortsTest, DevPortReadsTheRegisterAndTheSwitchCard) {
  std::string content(1024, '\0');
  content[889] = static_cast<char>(0x6F);
  content[770] = static_cast<char>(0xEE);
  std::string path = WriteFile("ports.bin", content);
  DevPortBackend ports(path, 770);
  EXPECT_EQ(ports.InpB(889), 0x6F);
  EXPECT_EQ(ports.InputByte(1), 0xEE);
}

TEST_F(DirectPortsTest, DevPortRefusesSystemBoardPortsAndFailedTransfers) {
  std::string path = PortFile();
  DevPortBackend ports(path, 0);
  ExpectOpenError([&] { ports.Out(2, 11); }, ErrorCode::DeviceUnavailable, path, "port 2");
  ExpectOpenError([&] { ports.OutW(0, 0x1234); }, ErrorCode::DeviceUnavailable, path, "port 0");
  ExpectOpenError([&] { ports.InpB(1); }, ErrorCode::DeviceUnavailable, path, "port 1");
  ExpectOpenError([&] { ports.InputByte(1); }, ErrorCode::DeviceUnavailable, path,
                  "no switch card");
  ExpectOpenError([&] { ports.InpB(2000); }, ErrorCode::DeviceUnavailable, path, "port 2000");
  EXPECT_EQ(ReadFile(path), std::string(1024, '\0'));
}

// Records the ioctl calls made on a ppdev backend and answers reads from `registers`.
struct FakePpdev {
  struct Call {
    unsigned long request;
    int value;
  };
  std::vector<Call> calls;
  int status = 0x7F;
  unsigned long failing = 0;  // a request that fails with `error`
  int error = EIO;

  PpdevBackend::Ioctl Seam() {
    return [this](int fd, unsigned long request, void* arg) {
      (void)fd;
      auto* byte = static_cast<unsigned char*>(arg);
      if (request == PPRSTATUS) *byte = static_cast<unsigned char>(status);
      calls.push_back({request, byte ? *byte : -1});
      if (request == failing) {
        errno = error;
        return -1;
      }
      return 0;
    };
  }
  std::vector<int> Values(unsigned long request) const {
    std::vector<int> values;
    for (const auto& c : calls)
      if (c.request == request) values.push_back(c.value);
    return values;
  }
};

TEST_F(DirectPortsTest, PpdevMapsTheRegisterBlockToItsRequests) {
  FakePpdev fake;
  ParportSystem kernel = KernelWithPortAt888();
  {
    PpdevBackend ports(DeviceFile(0), fake.Seam(), kernel);
    EXPECT_TRUE(fake.calls.empty());  // claimed once it is known to be the port at the base
    ports.AttachRegisterBlock(888);
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0].request, static_cast<unsigned long>(PPCLAIM));
    ports.Out(888, 72);
    ports.Out(890, 11);
    ports.Out(889, 5);          // status is read-only: nothing sent
    ports.OutW(888, 67 * 256);  // data gets the low byte 0
    fake.status = 0x6F;
    EXPECT_EQ(ports.InpB(889), 0x6F);
    EXPECT_EQ(fake.Values(PPWDATA), (std::vector<int>{72, 0}));
    EXPECT_EQ(fake.Values(PPWCONTROL), (std::vector<int>{11}));
    EXPECT_EQ(fake.calls.size(), 5u);  // claim, 2 data, 1 control, 1 status
  }
  EXPECT_EQ(fake.calls.back().request, static_cast<unsigned long>(PPRELEASE));
}

TEST_F(DirectPortsTest, PpdevCarriesTheLatchProtocol) {
  FakePpdev fake;
  ParportSystem kernel = KernelWithPortAt888();
  auto ports = std::make_shared<PpdevBackend>(DeviceFile(0), fake.Seam(), kernel);
  InstallPortBackend(ports);
  FillTables();
  m().PortMode = 1;
  m().PortBase = 888;
  ports->AttachRegisterBlock(888);
  m().RotPhase = 2;
  m().OutputBits = 96;
  LatchPhases();
  std::vector<int> pass;
  for (int code : {11, 15, 11, 9})
    for (int i = 0; i < 4; ++i) pass.push_back(code);
  std::vector<int> both = pass;
  both.insert(both.end(), pass.begin(), pass.end());
  EXPECT_EQ(fake.Values(PPWCONTROL), both);
  std::vector<int> data = fake.Values(PPWDATA);
  ASSERT_EQ(data.size(), 14u);  // 4 motor and 3 output bytes per pass
  EXPECT_EQ(data[4], 102);      // 6 | 96
  InstallPortBackend(station);  // the backend's release must run while `fake` lives
}

TEST_F(DirectPortsTest, PpdevRefusesWhatItCannotReach) {
  FakePpdev fake;
  ParportSystem kernel = KernelWithPortAt888();
  std::string device = DeviceFile(0);
  PpdevBackend ports(device, fake.Seam(), kernel);
  ExpectOpenError([&] { ports.Out(888, 1); }, ErrorCode::DeviceUnavailable, device, "port 888");
  ports.AttachRegisterBlock(888);
  ExpectOpenError([&] { ports.Out(0, 1); }, ErrorCode::DeviceUnavailable, device, "port 0");
  ExpectOpenError([&] { ports.InpB(891); }, ErrorCode::DeviceUnavailable, device, "port 891");
  ExpectOpenError([&] { ports.OutPor(769, 1); }, ErrorCode::DeviceUnavailable, device,
                  "outpor(769)");
  ExpectOpenError([&] { ports.InputByte(1); }, ErrorCode::DeviceUnavailable, device, "input_byte");
  fake.failing = PPWDATA;
  ExpectOpenError([&] { ports.Out(888, 1); }, ErrorCode::DeviceUnavailable, device, "PPWDATA");
  EXPECT_EQ(fake.calls.size(), 2u);  // the claim and the failed write
}

// The kernel numbers its parallel ports in the order it finds them: /dev/parport0 may be the
// port at 0x300 while the port file names 0x378. The attach drives the device only when its port
// is the one at the port file's base; ppdev:auto finds that device. "@" stands for the scratch
// folder in the texts.
TEST_F(DirectPortsTest, PpdevAttachesOnlyToThePortAtThePortFilesBase) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> proc;   // parportN: base-addr
    std::vector<std::pair<int, std::string>> sysfs;  // parportN: the device link's target
    int device_number;  // of the ppdev:DEVICE device, /dev/parport0; -2 = ppdev:auto
    bool attaches;
    std::string device;             // after the attach
    std::vector<std::string> says;  // when refused
  };
  const int kAuto = -2;
  const std::string platform = "../../devices/platform/";
  const Case cases[] = {
      {"matching base", {{0, "888\t1912\n"}}, {}, 0, true, "@/dev/parport0", {}},
      {"swapped numbering",
       {{0, "768\t1896\n"}, {1, "888\t1912\n"}},
       {},
       0,
       false,
       "@/dev/parport0",
       {"@/dev/parport0 (is the parallel port at 768 (0x300), but the port file "
        "c:\\windows\\pci.dll names 888 (0x378); use ppdev:@/dev/parport1 (the port at 888) or "
        "ppdev:auto)"}},
      {"no port at the base",
       {{0, "768\t1896\n"}},
       {},
       0,
       false,
       "@/dev/parport0",
       {"is the parallel port at 768 (0x300)",
        "no parallel port is at 888 (ports found: @/dev/parport0 at 768 (0x300))"}},
      {"base unreadable",
       {},
       {},
       0,
       false,
       "@/dev/parport0",
       {"cannot tell which parallel port this is, so it is not driven",
        "@/proc/parport0/base-addr cannot be read (No such file or directory)",
        "@/sys/parport0/device cannot be read (No such file or directory)", "names 888 (0x378)"}},
      {"proc file empty, no sysfs",
       {{0, ""}},
       {},
       0,
       false,
       "@/dev/parport0",
       {"@/proc/parport0/base-addr holds no port address"}},
      {"not a parallel-port device",
       {{0, "888"}},
       {},
       -1,
       false,
       "@/dev/parport0",
       {"not a parallel-port device"}},
      {"sysfs fallback", {}, {{0, platform + "parport_pc.888"}}, 0, true, "@/dev/parport0", {}},
      {"sysfs of another driver",
       {},
       {{0, "../../devices/pci0000:00/0000:05:00.0"}},
       0,
       false,
       "@/dev/parport0",
       {"@/sys/parport0/device leads to 0000:05:00.0, not a PC-style port (parport_pc.BASE)"}},
      {"sysfs name with trailing text",
       {},
       {{0, platform + "parport_pc.888x"}},
       0,
       false,
       "@/dev/parport0",
       {"leads to parport_pc.888x"}},
      {"auto finds parport1 among two",
       {{0, "768\t1896\n"}, {1, "888\t1912\n"}},
       {},
       kAuto,
       true,
       "@/dev/parport1",
       {}},
      {"auto through sysfs",
       {},
       {{0, platform + "parport_pc.768"}, {1, platform + "parport_pc.888"}},
       kAuto,
       true,
       "@/dev/parport1",
       {}},
      {"auto without a match",
       {{0, "768\t1896\n"}, {1, "632\t1656\n"}},
       {{2, "../../devices/pci0000:00/0000:05:00.0"}},
       kAuto,
       false,
       "ppdev:auto",
       {"ppdev:auto (no parallel port at 888 (0x378), the port file c:\\windows\\pci.dll's "
        "base; ports found: @/dev/parport0 at 768 (0x300), @/dev/parport1 at 632 (0x278), "
        "@/dev/parport2 at an unknown address)"}},
      {"auto with no ports",
       {},
       {},
       kAuto,
       false,
       "ppdev:auto",
       {"no parallel ports found in @/proc or @/sys (is parport_pc loaded?)"}},
  };
  auto scratched = [&](std::string text) {
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1))
      text.replace(at, 1, scratch);
    return text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(scratch + "/proc");
    std::filesystem::remove_all(scratch + "/sys");
    std::filesystem::remove_all(scratch + "/dev");
    for (const auto& [n, text] : c.proc) ProcPort(n, text);
    for (const auto& [n, target] : c.sysfs) SysfsPort(n, target);
    for (int n = 0; n < 3; ++n) DeviceFile(n);
    FakePpdev fake;
    ParportSystem kernel = Kernel(c.device_number);
    std::unique_ptr<PpdevBackend> ports =
        c.device_number == kAuto
            ? std::make_unique<PpdevBackend>(PpdevBackend::FindAtAttach{}, fake.Seam(), kernel)
            : std::make_unique<PpdevBackend>(DeviceFile(0), fake.Seam(), kernel);
    // Nothing is claimed before the port is known: the claim's control write would clock the
    // latches of whatever is wired to a wrong port.
    EXPECT_TRUE(fake.calls.empty());
    std::string refusal;
    try {
      ports->AttachRegisterBlock(888);
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.code(), ErrorCode::DeviceUnavailable);
      refusal = e.what();
    }
    EXPECT_EQ(ports->device(), scratched(c.device));
    for (const std::string& piece : c.says)
      EXPECT_NE(refusal.find(scratched(piece)), std::string::npos) << refusal;
    if (c.attaches) {
      EXPECT_EQ(refusal, "");
      ports->Out(888, 72);
      ports->Out(890, 11);
      EXPECT_EQ(fake.Values(PPWDATA), (std::vector<int>{72}));
      EXPECT_EQ(fake.Values(PPWCONTROL), (std::vector<int>{11}));
      EXPECT_EQ(fake.calls.front().request, static_cast<unsigned long>(PPCLAIM));
    } else {
      ASSERT_NE(refusal, "");
      EXPECT_TRUE(fake.calls.empty()) << "a refused port must not be claimed";
      // Every later access repeats the refusal; nothing reaches a register.
      ExpectOpenError([&] { ports->Out(888, 1); }, ErrorCode::DeviceUnavailable,
                      scratched(c.device), refusal.substr(refusal.find('(') + 1, 40));
      EXPECT_TRUE(fake.Values(PPWDATA).empty());
      EXPECT_TRUE(fake.Values(PPWCONTROL).empty());
    }
    ports.reset();  // the release runs while `fake` lives
  }
}

TEST_F(DirectPortsTest, PpdevAutoSaysADeviceItCannotOpen) {
  ProcPort(1, "888\t1912\n");  // no /dev/parport1: ppdev not loaded
  FakePpdev fake;
  PpdevBackend ports(PpdevBackend::FindAtAttach{}, fake.Seam(), Kernel());
  ExpectOpenError([&] { ports.AttachRegisterBlock(888); }, ErrorCode::DeviceUnavailable,
                  scratch + "/dev/parport1", "ppdev module");
  EXPECT_TRUE(fake.calls.empty());
}

TEST_F(DirectPortsTest, OpenFailuresNameTheDeviceAndTheReason) {
  std::string missing = scratch + "/parport9";
  ExpectOpenError([&] { DevPortBackend(missing, 0); }, ErrorCode::DeviceUnavailable, missing,
                  "no such device");
  ExpectOpenError([&] { PpdevBackend(missing, FakePpdev().Seam()); }, ErrorCode::DeviceUnavailable,
                  missing, "no such device");
  // A regular file is no parallel port: at the attach it is no character device of the
  // parallel-port driver, and it is never claimed.
  std::string file = PortFile();
  ExpectOpenError([&] { PpdevBackend{file}.AttachRegisterBlock(888); },
                  ErrorCode::DeviceUnavailable, file, "not a parallel-port device");
  ExpectOpenError([&] { MakeDirectBackend("ppdev:" + file, 0)->AttachRegisterBlock(888); },
                  ErrorCode::DeviceUnavailable, file, "not a parallel-port device");
  // The port is the right one but another program holds it.
  FakePpdev busy;
  busy.failing = PPCLAIM;
  busy.error = EBUSY;
  ParportSystem kernel = KernelWithPortAt888();
  const std::string device = DeviceFile(0);
  ExpectOpenError([&] { PpdevBackend(device, busy.Seam(), kernel).AttachRegisterBlock(888); },
                  ErrorCode::DeviceUnavailable, device, "busy");
  if (::geteuid() != 0) {  // root opens any file
    std::string locked = WriteFile("locked.bin", "x");
    ::chmod(locked.c_str(), 0);
    ExpectOpenError([&] { DevPortBackend(locked, 0); }, ErrorCode::PathFileAccessError, locked,
                    "CAP_SYS_RAWIO");
  }
}

TEST_F(DirectPortsTest, OpenErrorsByErrno) {
  struct Case {
    DeviceKind kind;
    int error;
    ErrorCode code;
    const char* hint;
  };
  const Case cases[] = {
      {DeviceKind::DevPort, ENOENT, ErrorCode::DeviceUnavailable, "no such device"},
      {DeviceKind::DevPort, EACCES, ErrorCode::PathFileAccessError, "read and write permission"},
      {DeviceKind::DevPort, EPERM, ErrorCode::PathFileAccessError, "CAP_SYS_RAWIO"},
      {DeviceKind::Ppdev, ENOENT, ErrorCode::DeviceUnavailable, "ppdev module"},
      {DeviceKind::Ppdev, EACCES, ErrorCode::PathFileAccessError, "group"},
      {DeviceKind::Ppdev, EPERM, ErrorCode::PathFileAccessError, "read and write permission"},
      {DeviceKind::Ppdev, ENOTTY, ErrorCode::DeviceUnavailable, "not a parallel port"},
      {DeviceKind::Ppdev, EBUSY, ErrorCode::DeviceUnavailable, "busy"},
  };
  for (const auto& c : cases) {
    RuntimeError e = DeviceOpenError(c.kind, "/dev/parport3", c.error);
    SCOPED_TRACE(e.what());
    EXPECT_EQ(e.code(), c.code);
    EXPECT_NE(std::string(e.what()).find("/dev/parport3"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find(c.hint), std::string::npos);
  }
}

TEST_F(DirectPortsTest, BackendChoice) {
  std::string file = PortFile();
  auto backend = MakeDirectBackend("dev-port:" + file, 770);
  auto* dev_port = dynamic_cast<DevPortBackend*>(backend.get());
  ASSERT_NE(dev_port, nullptr);
  EXPECT_EQ(dev_port->path(), file);
  ExpectOpenError([&] { MakeDirectBackend("lpt1", 0); }, ErrorCode::DeviceUnavailable, "lpt1",
                  "unknown port backend");
  // ppdev:auto opens nothing until the port file's base is known.
  auto automatic = MakeDirectBackend("ppdev:auto", 0);
  auto* ppdev = dynamic_cast<PpdevBackend*>(automatic.get());
  ASSERT_NE(ppdev, nullptr);
  EXPECT_EQ(ppdev->device(), "ppdev:auto");
}

}  // namespace
}  // namespace gm
