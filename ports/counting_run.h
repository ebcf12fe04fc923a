// A counting run: the routines run as they would, but every port call goes to a backend that
// only counts, every Delay counts its passes instead of waiting (virtual time), and no yield,
// trace line, guard note or position marker comes of it. So a job is counted by the very
// routines that will make it, without touching the station, the window or the pace of a run.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "ports/port_backend.h"

namespace gm {

// The port backend of a counting run: counts the calls, reads every switch open.
class CountingPortBackend : public PortBackend {
 public:
  void Out(int16_t, int16_t) override { ++writes; }
  void OutW(int32_t, int32_t) override { ++writes; }
  int32_t InpB(int32_t) override {
    ++reads;
    return 255;
  }
  int16_t InputByte(int16_t) override {
    ++reads;
    return 255;
  }
  void OutPor(int16_t, int16_t) override { ++writes; }

  uint64_t writes = 0, reads = 0;
};

struct CountingRun {
  CountingPortBackend ports;
  uint64_t passes = 0;                // of every Delay made
  uint64_t yields = 0;                // yields that were not made
  std::array<uint64_t, 3> steps{};    // axis steps of rotation, height, focus
  std::function<void()> before_step;  // called before every axis step, when set
};

namespace counting_detail {
extern CountingRun* active;
}
// The counting run in progress, or null.
inline CountingRun* ActiveCountingRun() {
  return counting_detail::active;
}

// While it lives, the routines count into `run` (nested scopes are refused).
class CountingRunScope {
 public:
  explicit CountingRunScope(CountingRun* run);
  ~CountingRunScope();
  CountingRunScope(const CountingRunScope&) = delete;
  CountingRunScope& operator=(const CountingRunScope&) = delete;
};

}  // namespace gm
