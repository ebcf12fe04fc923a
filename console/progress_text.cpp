// The texts of the run's progress.
#include "console/progress_text.h"

#include <cstdio>
#include <optional>

#include "marking/run_count.h"
#include "motion/delay.h"

namespace gm {

namespace {
double SecondsSince(std::chrono::steady_clock::time_point started,
                    std::chrono::steady_clock::time_point now) {
  return std::chrono::duration<double>(now - started).count();
}
}  // namespace

// The time is rounded to a whole second before it is split, so 59.6 becomes 60 and reads "1:00",
// not "0:60"; 3723 gives 1, 62 % 60 = 2 and 3, "1:02:03".
std::string FormatDuration(double seconds) {
  long s = seconds > 0 ? static_cast<long>(seconds + 0.5) : 0;
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

ProgressText DescribeProgress(const MarkingProgress& progress,
                              std::chrono::steady_clock::time_point now) {
  ProgressText t;
  double elapsed = SecondsSince(progress.started, now);
  if (progress.total > 0) {
    // Whole-number division drops the fraction: 199 of 200 gives 99, and 100 appears only once the
    // record reaches the total.
    long percent = progress.record * 100 / progress.total;
    t.record = std::to_string(progress.record) + " of " + std::to_string(progress.total) + " (" +
               std::to_string(percent) + " %)";
  } else {
    t.record = std::to_string(progress.record);
  }
  t.elapsed = FormatDuration(elapsed);
  // From the count of the run's passes, from the record reached on.
  const auto& at = progress.passes_at_record;
  std::optional<uint64_t> reached = progress.passes_at_reached;
  // Records count from 1, the list from 0. Without a list, or past its end, passes_at_reached
  // stands.
  if (at && progress.record > 0 && static_cast<size_t>(progress.record) <= at->size())
    reached = (*at)[progress.record - 1];
  if (reached && progress.record > 0) {
    const uint64_t done = *reached;
    // Unsigned: done beyond the total would wrap to a huge count, so it gives 0.
    const uint64_t to_come = progress.total_passes > done ? progress.total_passes - done : 0;
    // Free-running (raw) delays have no set length: the default pass time stands in for it.
    const double pass_ns = PassTime() > 0 ? PassTime() : kDefaultPassTimeNs;
    // 30000 passes of 1000000 ns make 30 s, "about 0:30".
    t.left = "about " + FormatDuration(static_cast<double>(to_come) * pass_ns * 1e-9);
  }
  return t;
}

std::string DescribeEndedRun(const MarkingProgress& progress,
                             std::chrono::steady_clock::time_point now) {
  // Needs the ended run's record, total and start still in `progress`; a run ended early shows the
  // record it reached.
  return std::to_string(progress.record) + " of " + std::to_string(progress.total) + " in " +
         FormatDuration(SecondsSince(progress.started, now));
}

}  // namespace gm
