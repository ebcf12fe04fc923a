// How far the marking run has come, for the run monitor: whether a run is on, the record reached
// of the records in the point file, and when the run started. The marking run keeps it; the
// monitor only reads it.
#pragma once

#include <chrono>

namespace gm {

struct MarkingProgress {
  bool running = false;
  long record = 0;  // records reached so far (the first record reached is 1)
  long total = 0;   // records in the point file; 0 while not known
  std::chrono::steady_clock::time_point started{};
};

// The one record of the process.
MarkingProgress& CurrentMarkingProgress();

}  // namespace gm
