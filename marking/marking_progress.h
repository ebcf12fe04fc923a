// How far the marking run has come, for the console: whether a run is on, the record reached
// of the records in the point file, when the run started, and the count of the run's delay
// passes made when each record is reached. The marking run keeps it; the monitor only reads it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace gm {

struct MarkingProgress {
  bool running = false;
  long record = 0;  // records reached so far (the first record reached is 1)
  long total = 0;   // records in the point file; 0 while not known
  std::chrono::steady_clock::time_point started{};
  // Counted when the run starts: the passes made by the time record k is reached at [k - 1]
  // (shared, so that the monitor's copies at every refresh stay cheap), and the passes of the
  // whole run. Null while not known.
  std::shared_ptr<const std::vector<uint64_t>> passes_at_record;
  uint64_t total_passes = 0;
  // Where the table is not held (a process that only reads what a panel published): the passes
  // made by the time the record reached was reached.
  std::optional<uint64_t> passes_at_reached;
};

// The one record of the process.
MarkingProgress& CurrentMarkingProgress();

}  // namespace gm
