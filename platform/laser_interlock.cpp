// The laser interlock: follows the control register to tell output bytes from motor bytes on the
// data register, holds the laser bit of every output byte at its off level while it holds, and
// re-latches what the latches hold with the laser off.
#include "platform/laser_interlock.h"

#include <time.h>

#include <utility>

#include "platform/output_byte.h"
#include "platform/status_block.h"

namespace gm {

namespace {

// kLaserBit is a focus coil in a motor byte.
constexpr int kMotorStrobe = 4;   // control bit 2: the motor latch takes the data on its rise
constexpr int kOutputStrobe = 2;  // control bit 1: the output latch takes the data on its fall
constexpr int kHeldControlBits = 1 + 8;  // bits 0 and 3: set by LatchPhases, clear by the panel's
constexpr int kOutputPort = 769;         // ut1's output port: the output latch, directly
constexpr int kLargestOutPort = 32767;   // out's port is a 16-bit signed integer

int64_t MonotonicNs() {
  struct timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

LaserInterlock::LaserInterlock(std::shared_ptr<PortBackend> inner, int32_t starting_base,
                               std::function<bool()> off_level_bit_set, bool holding)
    : inner_(std::move(inner)),
      off_level_bit_set_(std::move(off_level_bit_set)),
      base_(starting_base),
      holding_(holding),
      for_good_(holding) {}

// Before and After run at every port write: defined first, so that the writes take them in line.
inline int LaserInterlock::Before(int32_t port, int value) {
  if (!Held()) return value;
  if (port == kOutputPort) return OffLevel(value);  // port 769 is the output latch itself
  if (port == base_) return output_phase_ ? OffLevel(value) : value;  // data register
  if (port == base_ + 2) {
    // Control register. A falling bit 1 makes the output latch take whatever the data register
    // holds. In the latch protocol that is an output byte already held off; should the routines
    // ever strobe the output latch over a byte written as a motor byte whose bit 6 stands at
    // the laser's on level, the data register gets that byte with the laser off first.
    bool output_strobe_falls = (control_ & kOutputStrobe) && !(value & kOutputStrobe);
    // (Only for a block the 16-bit out can address; the latch writes need that anyway.)
    if (output_strobe_falls && data_written_ && LaserOnLevel(data_) && base_ <= kLargestOutPort) {
      data_ = OffLevel(data_);
      inner_->Out(static_cast<int16_t>(base_), static_cast<int16_t>(data_));
    }
  }
  return value;
}

inline void LaserInterlock::After(int32_t port, int sent) {
  if (port == base_) {
    data_ = sent & 0xFF;
    data_written_ = true;
  } else if (port == base_ + 2) {
    int before = control_;
    control_ = sent & 0xFF;
    // Falling bit 1: the output latch has taken its byte; data from here on is a motor byte.
    if ((before & kOutputStrobe) && !(control_ & kOutputStrobe)) {
      output_phase_ = false;
      OutputLatched(data_, OutputRoute::DataRegister);
    }
    // Rising bit 2: the motor latch has taken its byte; data from here on is an output byte.
    if (!(before & kMotorStrobe) && (control_ & kMotorStrobe)) {
      output_phase_ = true;
      motor_latched_ = data_;
    }
  } else if (port == kOutputPort) {
    OutputLatched(sent & 0xFF, OutputRoute::Port769);
  }
}

void LaserInterlock::Out(int16_t port, int16_t value) {
  if (port == base_ && output_phase_ && !relatching_) requested_output_ = value & 0xFF;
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
  const bool output_word = port == base_;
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
  if (port == kOutputPort && !relatching_) requested_output_ = value & 0xFF;
  int16_t sent = static_cast<int16_t>(Before(port, value));
  inner_->OutPor(port, sent);
  After(port, sent);
}

void LaserInterlock::AttachRegisterBlock(int32_t base) {
  base_ = base;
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
  switch (output_route_) {
    case OutputRoute::None:
      return;
    case OutputRoute::Port769:
      for (int i = 0; i < 3; ++i) OutPor(kOutputPort, static_cast<int16_t>(output));
      return;
    case OutputRoute::Word:
      for (int i = 0; i < 3; ++i) OutW(base_, output * 256);
      return;
    case OutputRoute::DataRegister:
      break;
  }
  if (base_ + 2 > kLargestOutPort) return;
  const int16_t data = static_cast<int16_t>(base_);
  const int16_t control = static_cast<int16_t>(base_ + 2);
  const int held = control_ & kHeldControlBits;
  auto write = [this](int16_t port, int value, int times) {
    for (int i = 0; i < times; ++i) Out(port, static_cast<int16_t>(value));
  };
  write(control, held | kOutputStrobe, 4);
  if (motor_latched_ >= 0) {
    // The motor latch takes the byte it holds: the coils stay as they are.
    write(data, motor_latched_, 4);
    write(control, held | kOutputStrobe | kMotorStrobe, 4);
    write(control, held | kOutputStrobe, 4);
  }
  write(data, output, 3);
  write(control, held, 4);  // falling bit 1: the output latch takes it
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
    first_held_latch_ns_ = MonotonicNs();
    timing_ = false;
  }
  if (holding_until_off_ && !relatching_ && !LaserOnLevel(requested_output_))
    holding_until_off_ = false;
  PublishStatus();
}

std::shared_ptr<PortBackend> MakeLaserInterlock(std::shared_ptr<PortBackend> inner,
                                                int32_t starting_base,
                                                std::function<bool()> off_level_bit_set) {
  return std::make_shared<LaserInterlock>(std::move(inner), starting_base,
                                          std::move(off_level_bit_set), true);
}

}  // namespace gm
