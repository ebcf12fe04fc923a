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
#include "files/paths.h"
#include "files/runtime_folder.h"
#include "files/station_lock.h"
#include "ports/direct_ports.h"

namespace gm::app {

namespace {

struct StationPart {
  std::string named;            // "the program folder /home/op/station", "the port /dev/parport0"
  std::string lock_file;        // where its lock lies; empty when there is no place for it (why in
                                // `problem`)
  off_t start = 0, length = 0;  // the bytes locked (the ports of the I/O space); 0: the whole file
  std::string problem;
};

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
      {"the program folder " + ProgramFolder(), ProgramFile("girdlemark.lock"), 0, 0, ""}};
  // The simulated station lives in this process: only its folder is shared.
  if (o.ports == "sim") return parts;
  // The locks of the ports lie in the program's runtime folder, where no other user can make a
  // name (a lock file planted in a folder every user writes could be held by anyone, or lead
  // anywhere).
  std::string why;
  const std::string runtime = RuntimeFolder(&why);
  const std::string folder = runtime.empty() ? std::string() : runtime + "/girdlemark-";
  auto part = [&](const std::string& named, const std::string& file, off_t start, off_t length) {
    if (runtime.empty())
      return StationPart{named, "", 0, 0, "no folder for the port locks: " + why};
    return StationPart{named, folder + file, start, length, ""};
  };
  if (o.ports == "ppdev" || o.ports.rfind("ppdev:", 0) == 0) {
    const std::string device = o.ports == "ppdev" ? "/dev/parport0" : o.ports.substr(6);
    const std::string key = DeviceKey(device);
    if (!key.empty()) parts.push_back(part("the port " + device, "ppdev-" + key + ".lock", 0, 0));
    return parts;
  }
  const std::string space =
      o.ports.rfind("dev-port:", 0) == 0 ? o.ports.substr(9) : DevPortBackend::kDefaultPath;
  const std::string key = DeviceKey(space);
  if (key.empty()) return parts;
  // The ports of this station in the I/O space: the register block the port file names (its
  // data, status and control registers), else port 769 and the switch card's port. One lock file
  // for the space, a byte of it for every port: blocks that overlap (at 887 and 888) meet there.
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
    parts.push_back(part(what + std::to_string(port) + " of " + space, "ioport-" + key + ".lock",
                         port, m.PortMode == 1 ? 3 : 1));
  }
  return parts;
}

}  // namespace

bool LockStation(const Options& options, std::string* refusal) {
  for (const StationPart& part : PartsToLock(options)) {
    if (part.lock_file.empty()) {
      *refusal = "cannot lock " + part.named + ": " + part.problem;
      return false;
    }
    const LockOutcome outcome = LockForLife(part.lock_file, part.start, part.length);
    if (outcome.taken) continue;
    if (!outcome.error.empty()) {
      *refusal = "cannot lock " + part.named + " (" + part.lock_file + "): " + outcome.error;
    } else if (outcome.holder > 0 && IsGirdlemarkProcess(outcome.holder)) {
      *refusal = part.named + " is in use by another girdlemark (process " +
                 std::to_string(outcome.holder) + "); one panel per station";
    } else {
      // Only a girdlemark is named as one: whatever else holds the lock is said as it is.
      const std::string holder = outcome.holder > 0 ? "process " + std::to_string(outcome.holder) +
                                                          ", which is not a girdlemark"
                                                    : "a process not visible here";
      *refusal = part.named + " is locked by " + holder + " (" + part.lock_file +
                 "); one panel per station";
    }
    return false;
  }
  return true;
}

}  // namespace gm::app
