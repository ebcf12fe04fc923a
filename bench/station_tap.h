// The simulated station behind a port backend that looks at it after every write the machine
// makes: the benchmarks that time the motor steps and the laser watch the station through it.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "ports/ports.h"
#include "ports/sim_station.h"

namespace gm::bench {

class StationTap : public PortBackend {
 public:
  explicit StationTap(std::shared_ptr<SimulatedStation> s) : s_(std::move(s)) {}
  void Out(int16_t port, int16_t value) override {
    s_->Out(port, value);
    AfterWrite();
  }
  void OutW(int32_t port, int32_t value) override {
    s_->OutW(port, value);
    AfterWrite();
  }
  int32_t InpB(int32_t port) override { return s_->InpB(port); }
  int16_t InputByte(int16_t which) override { return s_->InputByte(which); }
  void OutPor(int16_t port, int16_t value) override {
    s_->OutPor(port, value);
    AfterWrite();
  }
  void AttachRegisterBlock(int32_t base) override { s_->AttachRegisterBlock(base); }

 protected:
  // The station as the write just left it.
  virtual void AfterWrite() = 0;
  const SimulatedStation& station() const { return *s_; }

 private:
  std::shared_ptr<SimulatedStation> s_;
};

}  // namespace gm::bench
