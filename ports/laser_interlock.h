// The laser interlock: a port backend placed in front of the real one that, while it holds, keeps
// the laser bit (output byte bit 6) at its off level in every byte that reaches the output latch,
// whatever the routines write. Motor bytes and every other bit pass unchanged, so the axes move
// exactly as they would with the laser armed. The dry run holds it from the start; the port layer
// keeps one in front of every backend and holds it from a termination signal on (ports.h).
//
// Which data bytes are output bytes follows the latch protocol (latch_protocol.h): in port mode 1
// the data register carries both the motor byte (bits 4-7 the focus coils, so bit 6 is a coil
// there) and the output byte. A data byte written after a rising edge of control bit 2 (the motor
// latch strobe) and before the next falling edge of control bit 1 (the output latch strobe) is an
// output byte; any other data byte is a motor byte. Port 769 (ut1's outpor, port mode 0) only ever
// takes the output byte, and outw(base, word), the path for a register block above port 32767,
// carries it in the word's high byte.
//
// Every latch it sees taken is noted for the guard process (guard_link.h): what the latches hold
// is what the guard latches again with the laser off should the panel end without closing.
//
// Place the trace below it, MakeLaserInterlock(MakeTracingBackend(station), ...), so that the
// trace shows the bytes as they reach the machine.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "ports/port_backend.h"
#include "station/latch_protocol.h"

namespace gm {

class LaserInterlock final : public PortBackend {
 public:
  // `starting_base` is where the register block is watched until the port file attaches it (the
  // base the backend answers at before that). `off_level_bit_set` tells, at every byte held,
  // whether the laser's off level is bit 6 set (the laser fires while the bit is 0) or clear; it
  // is asked each time because the parameter that sets the polarity can be read again while the
  // program runs.
  LaserInterlock(std::shared_ptr<PortBackend> inner, int32_t starting_base,
                 std::function<bool()> off_level_bit_set, bool holding);

  void Out(int16_t port, int16_t value) override;
  void OutW(int32_t port, int32_t value) override;
  int32_t InpB(int32_t port) override { return inner_->InpB(port); }
  int16_t InputByte(int16_t which) override { return inner_->InputByte(which); }
  void OutPor(int16_t port, int16_t value) override;
  void AttachRegisterBlock(int32_t base) override;
  SharedDevice Device() const override { return inner_->Device(); }

  // Holds from now on, for good. The next output latch taken is timed (first_held_latch_ns).
  void Hold();
  // Holds until EndRunHold: one run made with the laser off (a frame). A hold for good, before
  // or during it, outlasts it.
  void HoldForRun() { holding_ = true; }
  void EndRunHold() { holding_ = for_good_; }
  bool holding() const { return holding_; }
  // Holds until the routines themselves send an output byte with the laser at its off level (a
  // stop asked while the laser fires between two of the routines' looks at it): the latch that
  // takes that byte ends the hold. A hold for good overrides it.
  void HoldUntilLaserOff();
  bool holding_until_off() const { return holding_until_off_; }
  // Holds while no guard process watches the laser (it ended and no new one answers yet).
  void HoldWithoutGuard(bool hold) { without_guard_ = hold; }
  // The end of that hold: a laser the routines still ask for stays off until they send it off
  // (HoldUntilLaserOff), so that nothing fires again without the operator.
  void EndHoldWithoutGuard();
  bool holding_without_guard() const { return without_guard_; }
  // What the latches last took, as sent to the machine (-1 while none), and the output latches
  // taken so far.
  int output_latched() const { return output_route_ == OutputRoute::None ? -1 : output_latched_; }
  int motor_latched() const { return motor_latched_; }
  uint64_t output_latches() const { return output_latches_; }
  // The last output byte latched had the laser at its on level.
  bool laser_on_at_latch() const {
    return output_route_ != OutputRoute::None && LaserOnLevel(output_latched_);
  }
  bool holding_for_good() const { return for_good_; }
  // Whether the output latch, as this interlock saw it take its last byte, holds the laser at its
  // on level.
  bool LaserLatchedOn() const { return LaserOnLevel(output_latched_); }
  // One latch pass of what the latches hold now, the laser bit at its off level: the motor byte
  // and the rotation coils as they are, so no motor moves. By the way the last output byte went:
  // the register block's strobes (control bits 0 and 3 as they stand), port 769 or the word
  // write, each output write three times as WriteOutputPort makes it. Nothing before any output
  // byte was latched.
  void ReLatchHeldOff();
  // Monotonic clock, in nanoseconds, of the first output latch after the last Hold(); 0 until then.
  int64_t first_held_latch_ns() const { return first_held_latch_ns_; }

 private:
  enum class OutputRoute { None, DataRegister, Port769, Word };

  bool Held() const { return holding_ || holding_until_off_ || without_guard_; }
  int OffLevel(int byte) const;
  bool LaserOnLevel(int byte) const;
  int Before(int32_t port, int value);
  void After(int32_t port, int sent);
  void OutputLatched(int byte, OutputRoute route);
  void NoteForGuard() const;

  std::shared_ptr<PortBackend> inner_;
  std::function<bool()> off_level_bit_set_;
  LatchDecoder latches_;  // the register block's data and control as last sent
  bool holding_;          // output bytes held off
  bool for_good_;         // held by Hold() or from the start, not only for a run
  bool holding_until_off_ = false;
  bool without_guard_ = false;
  bool relatching_ = false;
  int requested_output_ = 0;  // the output byte as the routines last wrote it
  uint64_t output_latches_ = 0;
  bool output_phase_ = false;  // between a rising bit 2 and the next falling bit 1
  // What the latches hold, as this interlock saw them take it.
  int motor_latched_ = -1;  // -1 while the motor latch took none
  int output_latched_ = 0;
  OutputRoute output_route_ = OutputRoute::None;
  bool timing_ = false;
  int64_t first_held_latch_ns_ = 0;
};

// An interlock that holds from the start.
std::shared_ptr<PortBackend> MakeLaserInterlock(std::shared_ptr<PortBackend> inner,
                                                int32_t starting_base,
                                                std::function<bool()> off_level_bit_set);

}  // namespace gm
