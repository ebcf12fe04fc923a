// The console as the panel starts it (--console, --monitor): girdlemark-console beside the
// panel's window, in a process of its own that reads the status block; the panel never waits for
// it, and ends it when it closes. For scripts: a picture of the console now, and the banner's
// names as the console shows them (from what the panel publishes).
#pragma once

#include <sys/types.h>

#include <QRect>

#include <memory>
#include <string>

#include "console/run_watch.h"
#include "ports/sim_station.h"

namespace gm {

class ConsoleProcess {
 public:
  // `station`: the simulated station, or null; `interlock_on`: the dry run.
  ConsoleProcess(std::shared_ptr<SimulatedStation> station, bool interlock_on);

  // Starts the console with its frame at `place`; false, with the reason, when it cannot be.
  bool Start(const std::string& home, const std::string& drive_c, const QRect& place,
             std::string* reason);
  const QRect& frame() const { return place_; }
  // The banner's names as the machine stands now, one blank between them.
  std::string StateLine() const;
  // A picture of the console as it shows the machine now, made by a console of its own in the
  // same place and saved to `path` (PNG), with its parts' places in `path`.regions (for the
  // check that none overlaps). The panel waits for it, beating the guard's heartbeat.
  bool Grab(const std::string& path, std::string* reason) const;

 private:
  RunWatch banner_;  // only its banner, read at once: never updated
  std::string home_, drive_c_;
  QRect place_;
};

// The console started by this process, if any, is ended (at the panel's close).
void EndStartedConsole();

}  // namespace gm
