// The direct port backends when their device is missing, a folder, or not permitted: the choice
// fails with an error that names the device and the reason, and nothing reaches the device.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "fault_fixture.h"
#include "ports/direct_ports.h"
#include "support/file_faults.h"

namespace gm::test {
namespace {

struct DeviceCase {
  const char* name;
  const char* scheme;  // "dev-port:" or "ppdev:"
  const char* device;  // below the scratch folder
  const char* reason;  // in the report
};

TEST_F(FaultTest, UnusableDeviceIsNamedAndNothingIsDriven) {
  const std::string locked = WriteFile("locked", std::string(1024, '\0'));
  ::chmod(locked.c_str(), 0);
  ::chmod(scratch.c_str(), 0755);  // another user may pass through the scratch folder
  std::filesystem::create_directories(scratch + "/folder");
  const DeviceCase cases[] = {
      {"missing /dev/port", "dev-port:", "missing-port", "no such device"},
      {"missing ppdev", "ppdev:", "parport7", "no such device"},
      {"a folder", "dev-port:", "folder", "Is a directory"},
      {"not permitted /dev/port", "dev-port:", "locked", "permission denied"},
      {"not permitted ppdev", "ppdev:", "locked", "permission denied"},
  };
  for (const DeviceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string device = scratch + "/" + c.device;
    AsUnprivilegedUser user;
    if (device == locked) {
      int probe = ::open(locked.c_str(), O_RDONLY);
      if (probe >= 0) ::close(probe);
      if (!user.unprivileged() || probe >= 0 || errno != EACCES) {
        ADD_FAILURE() << "cannot make the file unreadable for this process; case not run";
        continue;
      }
    }
    RuntimeError e = RaisedBy([&] { MakeDirectBackend(c.scheme + device, 0); });
    EXPECT_EQ(e.subject(), device);
    EXPECT_NE(e.Report().find(device), std::string::npos) << e.Report();
    EXPECT_NE(e.Report().find(c.reason), std::string::npos) << e.Report();
  }
  // Nothing was created or written: the missing devices are still missing, the locked file
  // still holds its zeros.
  EXPECT_FALSE(std::filesystem::exists(scratch + "/missing-port"));
  EXPECT_FALSE(std::filesystem::exists(scratch + "/parport7"));
  ::chmod(locked.c_str(), 0600);
  EXPECT_EQ(ReadFile(locked), std::string(1024, '\0'));
}

}  // namespace
}  // namespace gm::test
