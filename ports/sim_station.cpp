// The simulated station: register decoding, the two latches, the motor model, the home switches
// and the record of marked positions.
#include "ports/sim_station.h"

#include "station/output_byte.h"

#include <cstdio>

#include "ports/line_output.h"

namespace gm {

namespace {

// Table index of each four-coil pattern in the half-step cycle 3, 2, 6, 4, 12, 8, 9, 1;
// -1 for the patterns that are not in it.
constexpr int kIndexOf[16] = {-1, 7, 1, 0, 3, -1, 2, -1, 5, 6, -1, -1, 4, -1, -1, -1};

// Status register as the switch reader sees it: bits 0-3, 5 and 6 idle high, bit 7 (Busy)
// inverted by the port so an idle line reads 0; bit 4 high while the selected switch is open.
constexpr int kStatusSwitchOpen = 0x7F;
constexpr int kStatusSwitchClosed = 0x6F;

}  // namespace

struct SimulatedStation::MarksFile {
  explicit MarksFile(const std::string& path) : file("the marks file", path) {}
  LineOutput file;
};

SimulatedStation::SimulatedStation(SimSettings settings)
    : settings_(std::move(settings)), latches_(settings_.register_base) {
  if (!settings_.marks_path.empty()) {
    marks_file_ = new MarksFile(settings_.marks_path);
  }
}

SimulatedStation::~SimulatedStation() {
  delete marks_file_;  // writes the buffered marks
}

void SimulatedStation::Out(int16_t port, int16_t value) {
  WritePort(port, value);
}

void SimulatedStation::OutW(int32_t port, int32_t value) {
  // One 16-bit write: the low byte lands on `port`, the high byte on `port` + 1.
  WritePort(port, value & 0xFF);
  WritePort(port + 1, (value >> 8) & 0xFF);
}

int32_t SimulatedStation::InpB(int32_t port) {
  if (port == latches_.base() + kStatusRegister) return StatusByte();
  if (latches_.IsData(port)) return data_register();
  if (latches_.IsControl(port)) return latches_.control();
  stray_reads_.push_back(port);
  return 0xFF;  // nothing answers: the bus floats high
}

int16_t SimulatedStation::InputByte(int16_t which) {
  (void)which;  // the card has the one input the system reads, number 1
  return static_cast<int16_t>(SwitchWord());
}

void SimulatedStation::OutPor(int16_t port, int16_t value) {
  WritePort(port, value);
}

void SimulatedStation::AttachRegisterBlock(int32_t base) {
  latches_.Attach(base);
}

bool SimulatedStation::laser_firing() const {
  // An output latch that never took a byte holds nothing: the laser is off.
  if (output_latch_count_ == 0) return false;
  return ((output_latch_ & kLaserBit) != 0) == settings_.laser_active_high;
}

bool SimulatedStation::height_switch_closed() const {
  return position(SimAxis::Height) <= settings_.height_switch_at;
}

bool SimulatedStation::focus_switch_closed() const {
  return position(SimAxis::Focus) >= settings_.focus_switch_at;
}

void SimulatedStation::InjectLostSteps(SimAxis axis, int count) {
  if (count > 0) lost_steps_left_[static_cast<int>(axis)] += count;
}

void SimulatedStation::WritePort(int32_t port, int value) {
  value &= 0xFF;  // the port takes the low byte
  if (!latches_.IsData(port) && !latches_.IsControl(port)) {
    // The status register is read-only: a write changes nothing.
    if (port == latches_.base() + kStatusRegister) return;
    if (port != kOutputLatchPort) {
      stray_ports_.push_back(port);
      return;
    }
  }
  const LatchClock clock = latches_.Write(port, value);
  const int data = clock.byte < 0 ? 0 : clock.byte;  // the lines idle low until written
  if (clock.motor_takes) LatchMotorByte(data);
  if (clock.output_takes) LatchOutputByte(data);
}

void SimulatedStation::LatchMotorByte(int value) {
  ++motor_latch_count_;
  if (value == motor_latch_) return;  // the coils keep what they had
  motor_latch_ = value;
  // Height coils on bits 0-3, focus coils on bits 4-7; both motors follow the one latch.
  bool moved = MoveMotor(SimAxis::Height, value & 15, motor_latch_count_);
  moved = MoveMotor(SimAxis::Focus, value >> 4, motor_latch_count_) || moved;
  if (moved && laser_firing()) RecordMark();
  if (observer_) observer_();
}

void SimulatedStation::LatchOutputByte(int value) {
  ++output_latch_count_;
  bool first = output_latch_count_ == 1;
  if (value == output_latch_ && !first) return;
  output_latch_ = value;
  // Rotation coils on bits 0-3; bits 4-7 are the machine outputs, read from output_latch_.
  bool moved = MoveMotor(SimAxis::Rotation, value & 15, output_latch_count_);
  if (moved && laser_firing()) RecordMark();
  if (observer_) observer_();
}

bool SimulatedStation::MoveMotor(SimAxis axis, int pattern, uint64_t latch_number) {
  int a = static_cast<int>(axis);
  int last = last_pattern_[a];
  if (pattern == 0 || pattern == last) return false;  // coils off, or no change
  int to = kIndexOf[pattern];
  auto fault = [&] { faults_.push_back(SimFault{axis, last, pattern, latch_number}); };
  if (lost_steps_left_[a] > 0) {
    // An injected lost step: the rotor stays put and picks up again from this pattern.
    --lost_steps_left_[a];
    fault();
    if (to >= 0) last_pattern_[a] = pattern;
    return false;
  }
  if (to < 0) {
    fault();  // not a half-step pattern: the rotor's phase is unknown, keep the last one
    return false;
  }
  last_pattern_[a] = pattern;
  if (last == 0) return false;  // the first energised pattern: the motor starts here
  int delta = (to - kIndexOf[last] + 8) % 8;
  int step = delta == 1 ? 1 : delta == 7 ? -1 : 0;
  if (step == 0) {
    fault();  // a jump of two or more entries: the step is lost
    return false;
  }
  // The height motor counts against its table index, the other two with it.
  position_[a] += axis == SimAxis::Height ? -step : step;
  return true;
}

int SimulatedStation::StatusByte() const {
  // Control bit 2 set selects the height switch, clear the focus switch.
  bool closed =
      (latches_.control() & kMotorStrobe) ? height_switch_closed() : focus_switch_closed();
  return closed ? kStatusSwitchClosed : kStatusSwitchOpen;
}

int SimulatedStation::SwitchWord() const {
  // Bit 0 height, bit 4 focus, 0 = closed; the card's other inputs idle at 1.
  return 0xEE | (height_switch_closed() ? 0 : 0x01) | (focus_switch_closed() ? 0 : 0x10);
}

void SimulatedStation::RecordMark() {
  SimMark mark{position_[0], position_[1], position_[2]};
  marks_.push_back(mark);
  if (settings_.marks_path.empty()) return;
  if (!marks_file_ || marks_file_->file.path() != settings_.marks_path) {
    auto* file = new MarksFile(settings_.marks_path);
    delete marks_file_;
    marks_file_ = file;
  }
  char line[48];
  const int size =
      std::snprintf(line, sizeof line, "%d %d %d\n", mark.rotation, mark.height, mark.focus);
  marks_file_->file.Write(std::string_view(line, static_cast<size_t>(size)));
}

}  // namespace gm
