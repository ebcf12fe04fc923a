// One panel per station: before anything reaches a port, the program folder is locked and so is
// the port the panel is to drive (the parallel-port device, or the register block or port 769 of
// the I/O space); a second panel on either is refused, naming it and the panel that holds it.
#pragma once

#include <string>

#include "options.h"

namespace gm::app {

// The exit status of a panel refused because another one holds its folder or its port.
constexpr int kStationInUse = 3;

// Takes the locks for `options` (the program and drive folders already set). False with the
// refusal's words in `refusal`: what is in use, and by which process, or why it cannot be locked.
bool LockStation(const Options& options, std::string* refusal);

}  // namespace gm::app
