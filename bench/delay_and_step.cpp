// The Delay count-down free-running and at the set pass time, and the software cost of one
// StepAxis (every delay 0) on a backend that discards its writes and on the simulated station.
#include <benchmark/benchmark.h>

#include <memory>

#include "core/machine_state.h"
#include "discarding_backend.h"
#include "motion/delay.h"
#include "motion/stepper.h"
#include "ports/ports.h"
#include "ports/sim_station.h"

namespace {

// Delay(n) makes n x 1000 + 1 passes; "per_pass" is the time of one.
void SetPassCounters(benchmark::State& state, int32_t n) {
  const double passes = static_cast<double>(n) * 1000 + 1;
  state.counters["per_pass"] =
      benchmark::Counter(passes * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["passes"] = passes;
}

// The free-running count-down: the time of a pass is this computer's, at this moment.
void BM_DelayRaw(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  gm::SetPassTime(0);
  for (auto _ : state) gm::Delay(n);
  SetPassCounters(state, n);
  gm::SetPassTime(gm::kDefaultPassTimeNs);
}
BENCHMARK(BM_DelayRaw)->Arg(0)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);

// The count-down at the default pass time: "per_pass" should read the set time.
void BM_DelayPaced(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  gm::SetPassTime(gm::kDefaultPassTimeNs);
  for (auto _ : state) gm::Delay(n);
  SetPassCounters(state, n);
}
BENCHMARK(BM_DelayPaced)->Arg(0)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);

// Port mode 1 at 888, the half-step tables filled, every delay 0.
void PrepareStepping(std::shared_ptr<gm::PortBackend> backend) {
  gm::ResetMachine();
  gm::MachineState& m = gm::Machine();
  gm::FillPhaseTables();
  m.PortMode = 1;
  m.PortBase = 888;
  m.RotDelay = m.HeightDelay = m.FocusDelay = 0;
  backend->AttachRegisterBlock(888);
  gm::InstallPortBackend(std::move(backend));
  gm::SetPassTime(gm::kDefaultPassTimeNs);
}

// One half-step of `axis`: 92 port writes and five Delay(0) of one pass each.
void StepBackAndForth(benchmark::State& state) {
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

// Our own code only: the writes go nowhere.
void BM_StepAxis(benchmark::State& state) {
  PrepareStepping(std::make_shared<gm::bench::DiscardingBackend>());
  StepBackAndForth(state);
}
BENCHMARK(BM_StepAxis)->Arg(1)->Arg(2)->Arg(3);

// With the simulated station decoding every write.
void BM_StepAxisSimulated(benchmark::State& state) {
  PrepareStepping(std::make_shared<gm::SimulatedStation>());
  StepBackAndForth(state);
}
BENCHMARK(BM_StepAxisSimulated)->Arg(1)->Arg(2)->Arg(3);

}  // namespace

BENCHMARK_MAIN();
