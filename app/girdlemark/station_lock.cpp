// The locks of the program folder and the port.
#include "station_lock.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/machine_state.h"
#include "core/settings_files.h"
#include "platform/direct_ports.h"
#include "platform/paths.h"
#include "platform/station_lock.h"

namespace gm::app {

namespace {

struct StationPart {
  std::string named;      // "the program folder /home/op/station", "the port /dev/parport0"
  std::string lock_file;  // where its lock lies
};

// The locks of the ports lie where the system keeps the locks of its devices, shared by every
// user and emptied at each boot (/run/lock); without it, in the user's runtime folder.
std::string DeviceLockFolder() {
  if (::access("/run/lock", W_OK | X_OK) == 0) return "/run/lock";
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime && ::access(runtime, W_OK | X_OK) == 0) return runtime;
  return "/tmp";
}

// A device by its number (so that every name of it is one lock), another file by its inode;
// empty when it is not there (the backend then says so when it opens it).
std::string DeviceKey(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return "";
  if (S_ISCHR(st.st_mode))
    return "char-" + std::to_string(major(st.st_rdev)) + "." + std::to_string(minor(st.st_rdev));
  return "file-" + std::to_string(st.st_dev) + "." + std::to_string(st.st_ino);
}

std::vector<StationPart> PartsToLock(const Options& o) {
  std::vector<StationPart> parts{
      {"the program folder " + ProgramFolder(), ProgramFile("girdlemark.lock")}};
  // The simulated station lives in this process: only its folder is shared.
  if (o.ports == "sim") return parts;
  const std::string folder = DeviceLockFolder() + "/girdlemark-";
  if (o.ports == "ppdev" || o.ports.rfind("ppdev:", 0) == 0) {
    const std::string device = o.ports == "ppdev" ? "/dev/parport0" : o.ports.substr(6);
    const std::string key = DeviceKey(device);
    if (!key.empty()) parts.push_back({"the port " + device, folder + "ppdev-" + key + ".lock"});
    return parts;
  }
  const std::string space =
      o.ports.rfind("dev-port:", 0) == 0 ? o.ports.substr(9) : DevPortBackend::kDefaultPath;
  const std::string key = DeviceKey(space);
  if (key.empty()) return parts;
  // The ports of this station in the I/O space: the register block the port file names, else
  // port 769 and the switch card's port.
  ReadPortFile();
  const MachineState& m = Machine();
  std::vector<int> ports;
  if (m.PortMode == 1)
    ports.push_back(static_cast<int>(m.PortBase.ToDouble()));
  else
    ports.push_back(769);
  if (m.PortMode != 1 && o.switch_card_port != 0) ports.push_back(o.switch_card_port);
  for (int port : ports) {
    const std::string what = m.PortMode == 1 ? "the register block at port " : "port ";
    parts.push_back({what + std::to_string(port) + " of " + space,
                     folder + "ioport-" + key + "-" + std::to_string(port) + ".lock"});
  }
  return parts;
}

}  // namespace

bool LockStation(const Options& options, std::string* refusal) {
  for (const StationPart& part : PartsToLock(options)) {
    const LockOutcome outcome = LockForLife(part.lock_file);
    if (outcome.taken) continue;
    if (!outcome.error.empty()) {
      *refusal = "cannot lock " + part.named + " (" + part.lock_file + "): " + outcome.error;
    } else {
      const std::string holder = outcome.holder > 0 ? "process " + std::to_string(outcome.holder)
                                                    : "a process not visible here";
      *refusal =
          part.named + " is in use by another girdlemark (" + holder + "); one panel per station";
    }
    return false;
  }
  return true;
}

}  // namespace gm::app
