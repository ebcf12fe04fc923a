// The latch protocol, named once for every routine that writes it and every model that reads it
// back: the registers, the strobe bits, the sequences of writes as tables (with the one writer
// that walks them) and the decoding step that tells which latch takes which byte.
//
// The register block: data register at the base, status at base + 1, control at base + 2. The
// motor latch takes the data lines on a rising control bit 2, the output latch on a falling
// control bit 1; control bits 0 and 3 are held set by LatchPhases and clear by the panel's
// variant. Port 769 (ut1's outpor, port mode 0) is the output latch itself, and outw(base,
// byte x 256), the path for a block above port 32767, carries the output byte in the word's high
// byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace gm {

// Registers of the block, as offsets from its base.
constexpr int32_t kDataRegister = 0;
constexpr int32_t kStatusRegister = 1;
constexpr int32_t kControlRegister = 2;
// ut1's output port: the output latch, directly.
constexpr int32_t kOutputLatchPort = 769;
// out's port is a 16-bit signed integer: the latch writes need the control register below it.
constexpr int32_t kLargestOutPort = 32767;

// Control register bits.
constexpr int kMotorStrobe = 4;   // bit 2: the motor latch takes the data lines on its rise
constexpr int kOutputStrobe = 2;  // bit 1: the output latch takes the data lines on its fall
// Bits 0 and 3, held through the whole pass: set by the routines' pass, clear by the panel's.
constexpr int kRoutinesHeldBits = 1 + 8;
constexpr int kPanelHeldBits = 0;

// The output byte is written three times in a pass (the panel's variant: four).
constexpr int kOutputByteWrites = 3;

// What one step of a sequence does.
enum class LatchAction : uint8_t {
  Control,     // the control register: the held bits OR the step's strobe bits
  MotorByte,   // the motor byte to the data register
  OutputByte,  // the output byte, by the route of the sequence's writer
  ReadStatus,  // the status register read
};

struct LatchStep {
  LatchAction action;
  int strobes;      // Control only: the strobe bits set by this step
  int times;        // every write is repeated
  bool motor_part;  // left out when no motor byte is to be latched (nothing known to give back)
};

// The control codes of a pass: opened (output strobe up), the motor strobe, released.
constexpr int kOpened = kOutputStrobe;
constexpr int kMotorStrobed = kOutputStrobe | kMotorStrobe;
constexpr int kReleased = 0;

// One pass of LatchPhases (held bits 0 and 3: 11, 15, 11, 9), of the guard's pass and of the
// interlock's re-latch (the held bits as they stand): the motor byte in on a rising bit 2, then
// the output byte on a falling bit 1.
constexpr std::array<LatchStep, 6> kLatchPass = {{
    {LatchAction::Control, kOpened, 4, false},
    {LatchAction::MotorByte, 0, 4, true},
    {LatchAction::Control, kMotorStrobed, 4, true},
    {LatchAction::Control, kOpened, 4, true},
    {LatchAction::OutputByte, 0, kOutputByteWrites, false},
    {LatchAction::Control, kReleased, 4, false},
}};

// One pass of the panel's variant (held bits clear: 2, 6, 2, 0): the output byte four times.
constexpr std::array<LatchStep, 6> kPanelLatchPass = {{
    {LatchAction::Control, kOpened, 4, false},
    {LatchAction::MotorByte, 0, 4, false},
    {LatchAction::Control, kMotorStrobed, 4, false},
    {LatchAction::Control, kOpened, 4, false},
    {LatchAction::OutputByte, 0, 4, false},
    {LatchAction::Control, kReleased, 4, false},
}};

// The home-switch reading (held bits clear): the pass of the unchanged bytes, the status read
// with control bit 2 set (the height switch) and again with it clear (the focus switch).
constexpr std::array<LatchStep, 8> kSwitchReading = {{
    {LatchAction::Control, kOpened, 4, false},
    {LatchAction::MotorByte, 0, 4, false},
    {LatchAction::Control, kMotorStrobed, 4, false},
    {LatchAction::ReadStatus, 0, 3, false},
    {LatchAction::Control, kOpened, 4, false},
    {LatchAction::OutputByte, 0, 3, false},
    {LatchAction::Control, kReleased, 4, false},
    {LatchAction::ReadStatus, 0, 3, false},
}};

// What is left on the lines for the kernel's parport driver, whose next claim of the port raises
// control bit 2 (0x0C): the motor byte the motor latch holds, under control 0, which clocks
// nothing. After the guard's pass (held bits clear).
constexpr std::array<LatchStep, 2> kMotorByteLeft = {{
    {LatchAction::MotorByte, 0, 1, true},
    {LatchAction::Control, kReleased, 1, false},
}};

// The unload's last writes (held bits clear): the output byte once to the data register, the
// control register released twice (no edge: no latch takes it), then the motor byte left.
constexpr std::array<LatchStep, 3> kUnloadWrites = {{
    {LatchAction::OutputByte, 0, 1, false},
    {LatchAction::Control, kReleased, 2, false},
    {LatchAction::MotorByte, 0, 1, false},
}};

// The writes of a sequence (reads are not counted).
template <size_t N>
constexpr int LatchWrites(const std::array<LatchStep, N>& steps) {
  int n = 0;
  for (const LatchStep& step : steps)
    if (step.action != LatchAction::ReadStatus) n += step.times;
  return n;
}
static_assert(LatchWrites(kLatchPass) == 23, "a pass of LatchPhases is 23 writes");
static_assert(LatchWrites(kPanelLatchPass) == 24,
              "the panel's pass writes the output byte 4 times");

// Walks `steps` for `sink`, which has Control(code, times), Motor(times), Output(times) and
// ReadStatus(times); the steps of the motor part only `with_motor`. The sink forms each byte at
// its own step, from the fields as they stand then.
template <size_t N, typename Sink>
void WriteLatchSteps(const std::array<LatchStep, N>& steps, int held_bits, bool with_motor,
                     Sink& sink) {
  for (const LatchStep& step : steps) {
    if (step.motor_part && !with_motor) continue;
    switch (step.action) {
      case LatchAction::Control:
        sink.Control(held_bits | step.strobes, step.times);
        break;
      case LatchAction::MotorByte:
        sink.Motor(step.times);
        break;
      case LatchAction::OutputByte:
        sink.Output(step.times);
        break;
      case LatchAction::ReadStatus:
        sink.ReadStatus(step.times);
        break;
    }
  }
}

// The edges of a control write.
constexpr bool MotorStrobeRises(int before, int after) {
  return !(before & kMotorStrobe) && (after & kMotorStrobe);
}
constexpr bool OutputStrobeFalls(int before, int after) {
  return (before & kOutputStrobe) && !(after & kOutputStrobe);
}

// Which part of a pass a control code is, in either variant: Other for a code no pass writes.
enum class ControlRole { Opens, StrobesMotor, Releases, Other };
constexpr ControlRole RoleOfControl(int code) {
  for (int held : {kRoutinesHeldBits, kPanelHeldBits}) {
    if (code == (held | kOpened)) return ControlRole::Opens;
    if (code == (held | kMotorStrobed)) return ControlRole::StrobesMotor;
    if (code == (held | kReleased)) return ControlRole::Releases;
  }
  return ControlRole::Other;
}

// What one write made the latches do.
struct LatchClock {
  bool motor_takes = false;   // the motor latch took `byte`
  bool output_takes = false;  // the output latch took `byte`
  bool direct = false;        // ... at port 769, not from the data register
  int byte = -1;              // the data lines (-1 while never written), or 769's byte
};

// The decoding step: follows the writes to a register block at `base` (and to port 769) the way
// the station's latches are wired and says, write by write, which latch takes which byte.
class LatchDecoder {
 public:
  // `control` is the control register before the first write (0, or a port's reset value).
  explicit LatchDecoder(int32_t base, int control = 0) : base_(base), control_(control) {}

  void Attach(int32_t base) { base_ = base; }
  int32_t base() const { return base_; }
  int data() const { return data_; }  // -1 while never written
  int control() const { return control_; }
  bool IsData(int32_t port) const { return port == base_ + kDataRegister; }
  bool IsControl(int32_t port) const { return port == base_ + kControlRegister; }

  // One byte (its low 8 bits) written to `port`. Other ports change nothing.
  LatchClock Write(int32_t port, int value) {
    LatchClock clock;
    value &= 0xFF;
    if (IsData(port)) {
      data_ = value;
    } else if (IsControl(port)) {
      const int before = control_;
      control_ = value;
      clock.byte = data_;
      clock.motor_takes = MotorStrobeRises(before, value);
      clock.output_takes = OutputStrobeFalls(before, value);
    } else if (port == kOutputLatchPort) {
      clock.output_takes = true;
      clock.direct = true;
      clock.byte = value;
    }
    return clock;
  }

 private:
  int32_t base_;
  int control_;
  int data_ = -1;
};

}  // namespace gm
