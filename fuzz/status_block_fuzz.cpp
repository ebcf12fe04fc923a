// The status block as the console reads it: the fuzzed bytes are laid over a block (from its
// start, and again over the ring of marks) and go through everything the console does with a
// block at its refreshes: the record copied under the sequence lock, checked, and when it passes
// mirrored into the console's machine state, its captions taken, and the console's model (the
// machine, the run's progress and its texts, the station's motors and marks) updated twice and
// described. Nothing may throw (an uncaught error ends the console), overflow, or take longer
// than the ring of marks is long; a record the check passes must mirror.
#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "console/console_mirror.h"
#include "console/progress_text.h"
#include "console/run_watch.h"
#include "core/machine_state.h"
#include "fuzz_support.h"
#include "marking/marking_progress.h"
#include "status/status_block.h"

namespace {

// Runs `body`; any exception at all is a finding (the console has no handler for one).
template <typename Body>
void Never(const char* what, Body&& body) {
  try {
    body();
  } catch (const std::exception& e) {
    gm::fuzz::Finding(std::string(what) + " threw: " + e.what());
  } catch (...) {
    gm::fuzz::Finding(std::string(what) + " threw");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gm::fuzz::FreshMachine();
  gm::CurrentMarkingProgress() = gm::MarkingProgress{};
  // The block as the console maps it: zero beyond what the input gives.
  auto storage = std::make_unique<unsigned char[]>(sizeof(gm::StatusBlock));
  std::memset(storage.get(), 0, sizeof(gm::StatusBlock));
  std::memcpy(storage.get(), data, std::min(size, sizeof(gm::StatusBlock)));
  auto* block = reinterpret_cast<gm::StatusBlock*>(storage.get());
  unsigned char* marks = reinterpret_cast<unsigned char*>(block->record.marks);
  std::memcpy(marks, data, std::min(size, sizeof block->record.marks));

  auto record = std::make_unique<gm::StatusRecord>();
  if (!gm::ReadStatusRecord(*block, record.get(), 2)) return 0;  // torn: read again later
  std::string problem;
  Never("RecordProblem", [&] { problem = gm::RecordProblem(*record); });
  if (!problem.empty()) return 0;  // "status unreadable"

  gm::RunWatch watch(std::make_shared<gm::PublishedStation>(record.get()), false);
  const auto now = std::chrono::steady_clock::now();
  Never("the console's refresh", [&] {
    if (!gm::MirrorRecord(*record)) gm::fuzz::Finding("a record that passed was not mirrored");
    uint64_t taken = 0;
    gm::NewCaptions(*record, &taken);
    watch.TellPositionUncertain(record->flags & gm::kStatusPositionUncertain);
    watch.Update(now);
    // The next publication: the station made more marks (any count: a ring holds the last).
    record->marks_total += record->publications;
    watch.CatchRunStart();
    watch.Update(now + std::chrono::milliseconds(33));
    watch.RunLines();
    watch.StationLines();
    watch.JogRows();
    watch.CurrentStateNames();
    gm::DescribeProgress(watch.progress(), now);
    gm::GirdlePoint at;
    watch.StationPosition(&at);
  });
  return 0;
}
