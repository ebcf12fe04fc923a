// The count of a marking run of 10^6 records (what the run's check and the estimate make before
// a run): the run's own routines in a counting run. "per_record" is the time of one record.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "marking/run_count.h"

namespace {

// A girdle's path: records around the turn, height and focus waving a little.
std::vector<gm::PathPoint> GirdlePath(int records) {
  std::vector<gm::PathPoint> path;
  path.reserve(static_cast<size_t>(records));
  for (int i = 0; i < records; ++i) {
    const double degree = std::fmod(i * 0.36, 360.0);
    path.push_back({gm::Loose::Real(3250 + std::round(5 * std::sin(i * 0.01))),
                    gm::Loose::Real(300 + std::round(10 * std::cos(i * 0.013))),
                    gm::Loose::Real(std::round(degree * 100) / 100)});
  }
  return path;
}

void BM_CountRun(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  const std::vector<gm::PathPoint> path = GirdlePath(records);
  gm::RunParameters parameters;
  parameters.scales = {gm::Loose(1600) / gm::Loose(360), 0.2, gm::Loose(2)};
  parameters.mark_delay = 1;
  parameters.rot_delay = 0;
  parameters.height_delay = 2;
  parameters.focus_delay = 3;
  parameters.laser_dwell = 1;
  parameters.rot_offset_steps = 3;
  uint64_t passes = 0;
  for (auto _ : state) {
    gm::RunCounter counter(parameters, gm::SegmentRounding::Carried, path.front(), 0);
    for (const gm::PathPoint& record : path) benchmark::DoNotOptimize(counter.Take(record));
    passes = counter.Finish().passes;
  }
  state.counters["per_record"] =
      benchmark::Counter(static_cast<double>(records) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["passes"] = static_cast<double>(passes);
}
BENCHMARK(BM_CountRun)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
