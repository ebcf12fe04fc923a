// The time of one pass of the Delay count-down and its linearity in n, and the software cost of
// one StepAxis on the simulated station with every delay 0.
#include <benchmark/benchmark.h>

#include <memory>

#include "core/machine_state.h"
#include "motion/delay.h"
#include "motion/stepper.h"
#include "platform/ports.h"
#include "platform/sim_station.h"

namespace {

using gm::Loose;

// Delay(n) makes n x 1000 + 1 passes; "per_pass" is the time of one.
void BM_Delay(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  for (auto _ : state) gm::Delay(n);
  const double passes = static_cast<double>(n) * 1000 + 1;
  state.counters["per_pass"] =
      benchmark::Counter(passes * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["passes"] = passes;
}
BENCHMARK(BM_Delay)->Arg(0)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);

// One half-step of axis 1 in port mode 1 at 888 on the simulated station: 92 port writes and
// five Delay(0) of one pass each.
void BM_StepAxis(benchmark::State& state) {
  gm::ResetMachine();
  gm::MachineState& m = gm::Machine();
  const int lo[8] = {3, 2, 6, 4, 12, 8, 9, 1};
  for (int i = 0; i < 8; ++i) {
    m.PhaseLoA[i] = m.PhaseLoB[i] = lo[i];
    m.PhaseHiA[i] = m.PhaseHiB[i] = lo[i] * 16;
  }
  m.PortMode = 1;
  m.PortBase = 888;
  m.RotDelay = m.HeightDelay = m.FocusDelay = 0;
  auto station = std::make_shared<gm::SimulatedStation>();
  station->AttachRegisterBlock(888);
  gm::InstallPortBackend(station);
  const int axis = static_cast<int>(state.range(0));
  int direction = 0;
  int64_t steps = 0;
  for (auto _ : state) {
    gm::StepAxis(axis, direction);
    // Back and forth keeps the 16-bit focus counter in range.
    if (++steps % 1000 == 0) direction = 1 - direction;
  }
  state.counters["per_write"] =
      benchmark::Counter(92.0 * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  gm::InstallPortBackend(nullptr);
}
BENCHMARK(BM_StepAxis)->Arg(1)->Arg(2)->Arg(3);

}  // namespace

BENCHMARK_MAIN();
