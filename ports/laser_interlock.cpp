// The laser interlock: follows the control register to tell output bytes from motor bytes on the
// data register, holds the laser bit of every output byte at its off level while it holds, and
// re-latches what the latches hold with the laser off.
#include "ports/laser_interlock.h"

#include <utility>

#include "guard/monotonic_clock.h"
#include "ports/guard_link.h"
#include "station/output_byte.h"
#include "status/status_block.h"

namespace gm {

LaserInterlock::LaserInterlock(std::shared_ptr<PortBackend> inner, int32_t starting_base,
                               std::function<bool()> off_level_bit_set, bool holding)
    : inner_(std::move(inner)),
      off_level_bit_set_(std::move(off_level_bit_set)),
      latches_(starting_base),
      holding_(holding),
      for_good_(holding) {}

// Before and After run at every port write: defined first, so that the writes take them in line.
inline int LaserInterlock::Before(int32_t port, int value) {
  if (!Held()) return value;
  if (port == kOutputLatchPort) return OffLevel(value);  // port 769 is the output latch itself
  if (latches_.IsData(port)) return output_phase_ ? OffLevel(value) : value;
  if (latches_.IsControl(port)) {
    // A falling bit 1 makes the output latch take whatever the data register holds. In the latch
    // protocol that is an output byte already held off; should the routines ever strobe the
    // output latch over a byte written as a motor byte whose bit 6 stands at the laser's on
    // level, the data register gets that byte with the laser off first.
    const int data = latches_.data();
    // (Only for a block the 16-bit out can address; the latch writes need that anyway.)
    if (OutputStrobeFalls(latches_.control(), value) && data >= 0 && LaserOnLevel(data) &&
        latches_.base() <= kLargestOutPort) {
      const int off = OffLevel(data);
      inner_->Out(static_cast<int16_t>(latches_.base()), static_cast<int16_t>(off));
      latches_.Write(latches_.base(), off);
    }
  }
  return value;
}

inline void LaserInterlock::After(int32_t port, int sent) {
  const LatchClock clock = latches_.Write(port, sent);
  if (clock.direct) return OutputLatched(clock.byte, OutputRoute::Port769);
  const int data = clock.byte < 0 ? 0 : clock.byte;
  // The output latch has taken its byte: data from here on is a motor byte.
  if (clock.output_takes) {
    output_phase_ = false;
    OutputLatched(data, OutputRoute::DataRegister);
  }
  // The motor latch has taken its byte: data from here on is an output byte.
  if (clock.motor_takes) {
    output_phase_ = true;
    motor_latched_ = data;
    NoteForGuard();
  }
}

void LaserInterlock::Out(int16_t port, int16_t value) {
  if (latches_.IsData(port) && output_phase_ && !relatching_) requested_output_ = value & 0xFF;
  const int16_t sent = Held() ? static_cast<int16_t>(Before(port, value)) : value;
  inner_->Out(port, sent);
  After(port, sent);
}

void LaserInterlock::OutW(int32_t port, int32_t value) {
  // One 16-bit write: the low byte lands on `port`, the high byte on `port` + 1.
  int low = value & 0xFF;
  int high = (value >> 8) & 0xFF;
  int32_t sent_low = Before(port, low);
  // The word form of the output byte: outw(base, byte x 256) puts the output byte in the high
  // byte (onto base + 1, the card's output latch above the 16-bit port range).
  const bool output_word = latches_.IsData(port);
  if (output_word && !relatching_) requested_output_ = high;
  int32_t sent_high = output_word ? (Held() ? OffLevel(high) : high) : Before(port + 1, high);
  int32_t sent = (value & ~0xFFFF) | (sent_high << 8) | sent_low;
  inner_->OutW(port, sent);
  After(port, sent_low);
  if (output_word)
    OutputLatched(sent_high, OutputRoute::Word);
  else
    After(port + 1, sent_high);
}

void LaserInterlock::OutPor(int16_t port, int16_t value) {
  if (port == kOutputLatchPort && !relatching_) requested_output_ = value & 0xFF;
  int16_t sent = static_cast<int16_t>(Before(port, value));
  inner_->OutPor(port, sent);
  After(port, sent);
}

void LaserInterlock::AttachRegisterBlock(int32_t base) {
  latches_.Attach(base);
  inner_->AttachRegisterBlock(base);
}

void LaserInterlock::Hold() {
  holding_ = true;
  for_good_ = true;
  timing_ = true;
  first_held_latch_ns_ = 0;
}

void LaserInterlock::HoldUntilLaserOff() {
  if (!holding_until_off_) {
    timing_ = true;
    first_held_latch_ns_ = 0;
  }
  holding_until_off_ = true;
}

void LaserInterlock::EndHoldWithoutGuard() {
  if (!without_guard_) return;
  without_guard_ = false;
  if (LaserOnLevel(requested_output_)) HoldUntilLaserOff();
}

void LaserInterlock::ReLatchHeldOff() {
  // The pass's own off bytes are not the routines': they end no hold.
  relatching_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{relatching_};
  const int output = OffLevel(output_latched_);
  const int32_t base = latches_.base();
  switch (output_route_) {
    case OutputRoute::None:
      return;
    case OutputRoute::Port769:
      for (int i = 0; i < kOutputByteWrites; ++i)
        OutPor(kOutputLatchPort, static_cast<int16_t>(output));
      return;
    case OutputRoute::Word:
      for (int i = 0; i < kOutputByteWrites; ++i) OutW(base, output * 256);
      return;
    case OutputRoute::DataRegister:
      break;
  }
  if (base + kControlRegister > kLargestOutPort) return;
  // The routines' pass with the control bits 0 and 3 as they stand; the motor latch takes the
  // byte it holds, so the coils stay as they are (nothing to give back while it took none).
  struct Writes {
    LaserInterlock& interlock;
    int16_t data, control;
    int output;
    void Control(int code, int times) { Repeat(control, code, times); }
    void Motor(int times) { Repeat(data, interlock.motor_latched_, times); }
    void Output(int times) { Repeat(data, output, times); }
    void ReadStatus(int) {}  // the pass reads nothing
    void Repeat(int16_t port, int value, int times) {
      for (int i = 0; i < times; ++i) interlock.Out(port, static_cast<int16_t>(value));
    }
  } writes{*this, static_cast<int16_t>(base + kDataRegister),
           static_cast<int16_t>(base + kControlRegister), output};
  WriteLatchSteps(kLatchPass, latches_.control() & kRoutinesHeldBits, motor_latched_ >= 0, writes);
}

int LaserInterlock::OffLevel(int byte) const {
  return off_level_bit_set_() ? (byte | kLaserBit) : (byte & ~kLaserBit);
}

bool LaserInterlock::LaserOnLevel(int byte) const {
  return ((byte & kLaserBit) != 0) != off_level_bit_set_();
}

void LaserInterlock::OutputLatched(int byte, OutputRoute route) {
  output_latched_ = byte;
  output_route_ = route;
  ++output_latches_;
  if (timing_ && Held()) {
    first_held_latch_ns_ = MonotonicClockNs();
    timing_ = false;
  }
  if (holding_until_off_ && !relatching_ && !LaserOnLevel(requested_output_))
    holding_until_off_ = false;
  NoteForGuard();
  PublishStatus();
}

void LaserInterlock::NoteForGuard() const {
  if (!SharedGuardPage()) return;
  LatchWord word;
  switch (output_route_) {
    case OutputRoute::None:
      return;  // no output byte latched: nothing for the guard to switch off
    case OutputRoute::Word:
      return;  // a block above the 16-bit ports: the guard's pass cannot address its control
    case OutputRoute::Port769:
      word.route = ::gm::OutputRoute::Port769;
      break;
    case OutputRoute::DataRegister: {
      const int32_t base = latches_.base();
      if (base < 0 || base + kControlRegister > kLargestOutPort) return;
      word.route = ::gm::OutputRoute::RegisterBlock;
      word.base = base;
      word.motor_byte = motor_latched_;
      break;
    }
  }
  word.output_byte = output_latched_;
  word.off_level_bit_set = off_level_bit_set_();
  word.held_off = holding_;
  GuardNoteLatchPass(word);
}

std::shared_ptr<PortBackend> MakeLaserInterlock(std::shared_ptr<PortBackend> inner,
                                                int32_t starting_base,
                                                std::function<bool()> off_level_bit_set) {
  return std::make_shared<LaserInterlock>(std::move(inner), starting_base,
                                          std::move(off_level_bit_set), true);
}

}  // namespace gm
