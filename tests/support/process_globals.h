// One reset of every process-wide record of the Qt-free libraries, for the test fixtures: the
// port backend and trace, the termination signals and the laser hold-off, the position marker,
// the toolkit with its handlers and observers, the file folders, the machine state and the
// marking run's own record.
#pragma once

namespace gm::test {

void ResetProcessGlobals();

}  // namespace gm::test
