// The laser interlock: follows the control register to tell output bytes from motor bytes on the
// data register and holds the laser bit of every output byte at its off level.
#include "platform/laser_interlock.h"

#include <utility>

namespace gm {

namespace {

constexpr int kLaserBit = 64;     // output byte bit 6: the laser (a focus coil in a motor byte)
constexpr int kMotorStrobe = 4;   // control bit 2: the motor latch takes the data on its rise
constexpr int kOutputStrobe = 2;  // control bit 1: the output latch takes the data on its fall
constexpr int kOutputPort = 769;  // ut1's output port: the output latch, directly

class LaserInterlock : public PortBackend {
 public:
  LaserInterlock(std::shared_ptr<PortBackend> inner, int32_t starting_base,
                 std::function<bool()> off_level_bit_set)
      : inner_(std::move(inner)),
        off_level_bit_set_(std::move(off_level_bit_set)),
        base_(starting_base) {}

  void Out(int16_t port, int16_t value) override {
    int16_t sent = static_cast<int16_t>(Before(port, value));
    inner_->Out(port, sent);
    After(port, sent);
  }

  void OutW(int32_t port, int32_t value) override {
    // One 16-bit write: the low byte lands on `port`, the high byte on `port` + 1.
    int low = value & 0xFF;
    int high = (value >> 8) & 0xFF;
    int32_t sent_low = Before(port, low);
    // The word form of the output byte: outw(base, byte x 256) puts the output byte in the high
    // byte (onto base + 1, the card's output latch above the 16-bit port range).
    int32_t sent_high = port == base_ ? OffLevel(high) : Before(port + 1, high);
    int32_t sent = (value & ~0xFFFF) | (sent_high << 8) | sent_low;
    inner_->OutW(port, sent);
    After(port, sent_low);
    After(port + 1, sent_high);
  }

  int32_t InpB(int32_t port) override { return inner_->InpB(port); }
  int16_t InputByte(int16_t which) override { return inner_->InputByte(which); }

  void OutPor(int16_t port, int16_t value) override {
    int16_t sent = static_cast<int16_t>(Before(port, value));
    inner_->OutPor(port, sent);
    After(port, sent);
  }

  void AttachRegisterBlock(int32_t base) override {
    base_ = base;
    inner_->AttachRegisterBlock(base);
  }

 private:
  // `byte` with bit 6 (the laser) at its off level; every other bit as it was.
  int OffLevel(int byte) const {
    return off_level_bit_set_() ? (byte | kLaserBit) : (byte & ~kLaserBit);
  }
  // Whether bit 6 of `byte` is at the laser's on level.
  bool LaserOnLevel(int byte) const { return ((byte & kLaserBit) != 0) != off_level_bit_set_(); }

  // The byte to send to `port` in place of `value`; may first make a write of its own.
  int Before(int32_t port, int value) {
    if (port == kOutputPort) return OffLevel(value);  // port 769 is the output latch itself
    if (port == base_) return output_phase_ ? OffLevel(value) : value;  // data register
    if (port == base_ + 2) {
      // Control register. A falling bit 1 makes the output latch take whatever the data register
      // holds. In the latch protocol that is an output byte already held off; should the routines
      // ever strobe the output latch over a byte written as a motor byte whose bit 6 stands at
      // the laser's on level, the data register gets that byte with the laser off first.
      bool output_strobe_falls = (control_ & kOutputStrobe) && !(value & kOutputStrobe);
      // (Only for a block the 16-bit out can address; the latch writes need that anyway.)
      if (output_strobe_falls && data_written_ && LaserOnLevel(data_) && base_ <= 32767) {
        data_ = OffLevel(data_);
        inner_->Out(static_cast<int16_t>(base_), static_cast<int16_t>(data_));
      }
    }
    return value;
  }

  // Follows what was sent: the data register's byte and the latch phase of the control register.
  void After(int32_t port, int sent) {
    if (port == base_) {
      data_ = sent & 0xFF;
      data_written_ = true;
    } else if (port == base_ + 2) {
      int before = control_;
      control_ = sent & 0xFF;
      // Falling bit 1: the output latch has taken its byte; data from here on is a motor byte.
      if ((before & kOutputStrobe) && !(control_ & kOutputStrobe)) output_phase_ = false;
      // Rising bit 2: the motor latch has taken its byte; data from here on is an output byte.
      if (!(before & kMotorStrobe) && (control_ & kMotorStrobe)) output_phase_ = true;
    }
  }

  std::shared_ptr<PortBackend> inner_;
  std::function<bool()> off_level_bit_set_;
  int32_t base_;     // the data register; status and control follow it
  int control_ = 0;  // control register as last sent
  int data_ = 0;     // data register as last sent
  bool data_written_ = false;
  bool output_phase_ = false;  // between a rising bit 2 and the next falling bit 1
};

}  // namespace

std::shared_ptr<PortBackend> MakeLaserInterlock(std::shared_ptr<PortBackend> inner,
                                                int32_t starting_base,
                                                std::function<bool()> off_level_bit_set) {
  return std::make_shared<LaserInterlock>(std::move(inner), starting_base,
                                          std::move(off_level_bit_set));
}

}  // namespace gm
