// The simulated station: a software model of the machine behind the registers, the default
// backend. It decodes the latch protocol, turns latched coil patterns into motor half-steps,
// closes the home switches at set positions and records what the laser would have marked.
//
// Register block (port mode 1) at the attached base B: data register B, status B + 1, control
// B + 2. The motor latch takes the data byte on a rising edge of control bit 2 (value 4); the
// output latch takes it on a falling edge of control bit 1 (value 2) (latch_protocol.h). Port mode
// 0: outpor(769) drives the output latch directly, input_byte(1) reads the switch card.
//
// Motor positions are in half-steps and count the way the axis coordinate grows for an axis
// that is not inverted: rotation and focus +1 when the coil pattern moves one table entry
// forward, height +1 when it moves one entry back. A pattern change of more than one entry
// (or to a pattern not in the table) is a lost step and is recorded as a fault.
//
// Motor byte: bits 0-3 height coils, bits 4-7 focus coils. Output byte: bits 0-3 rotation
// coils, bit 4 camera view, bit 5 vacuum (1 = off), bit 6 laser, bit 7 lights (1 = off).
// Pattern 0 is "coils off": no move, no fault; the next energised pattern is compared with the
// last energised one. The first energised pattern a motor ever gets is where it starts.
//
// Status register (B + 1) as read: bit 4 is the selected home switch, 0 = closed; control bit 2
// set selects the height switch, clear the focus switch. The other lines idle high, and bit 7
// (Busy) is inverted by the port as on a PC parallel port, so an open switch reads 0x7F and a
// closed one 0x6F: the switch reader decodes these to the nibbles 15 and 14.
// Switch card (input_byte, port mode 0): bit 0 height switch, bit 4 focus switch, 0 = closed,
// every other bit 1: 0xFF with both open, 0xEE with both closed.
//
// Registers read back: inpb(B) gives the last data byte, inpb(B + 2) the control byte; writes
// to the status register are ignored. Port 769 (outpor or out) is the output latch's direct
// port. Writes to any other port are stray and recorded; reads of other ports give 0xFF.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ports/port_backend.h"
#include "station/latch_protocol.h"
#include "station/output_byte.h"

namespace gm {

struct SimSettings {
  int32_t register_base =
      kFirstParallelPortBase;       // where the register block answers until attached
  int32_t height_switch_at = -200;  // height switch closed at or below this height position
  int32_t focus_switch_at = 200;    // focus switch closed at or above this focus position
  bool laser_active_high = true;    // laser fires while output bit 6 is 1 (else while it is 0)
  std::string marks_path;           // when set, every marked step is appended there
};

enum class SimAxis { Rotation = 0, Height = 1, Focus = 2 };

struct SimFault {
  SimAxis axis;
  int from_pattern;       // last energised pattern (0 when the motor had none)
  int to_pattern;         // the pattern that was not followed
  uint64_t latch_number;  // count of that latch (motor or output latch) when it happened
};

struct SimMark {
  int32_t rotation, height, focus;  // motor positions in half-steps while the laser was firing
};

class SimulatedStation : public PortBackend {
 public:
  // Raises RuntimeError (PathFileAccessError, naming the file) when settings.marks_path is set
  // and cannot be created.
  explicit SimulatedStation(SimSettings settings = {});
  ~SimulatedStation() override;
  SimulatedStation(const SimulatedStation&) = delete;
  SimulatedStation& operator=(const SimulatedStation&) = delete;

  void Out(int16_t port, int16_t value) override;
  void OutW(int32_t port, int32_t value) override;
  int32_t InpB(int32_t port) override;
  int16_t InputByte(int16_t which) override;
  void OutPor(int16_t port, int16_t value) override;
  void AttachRegisterBlock(int32_t base) override;

  // What the station holds now.
  int motor_byte() const { return motor_latch_; }    // last byte taken by the motor latch
  int output_byte() const { return output_latch_; }  // last byte taken by the output latch
  uint64_t motor_latches() const { return motor_latch_count_; }
  uint64_t output_latches() const { return output_latch_count_; }
  int32_t register_base() const { return latches_.base(); }
  int data_register() const { return latches_.data() < 0 ? 0 : latches_.data(); }
  int control_register() const { return latches_.control(); }
  int32_t position(SimAxis axis) const { return position_[static_cast<int>(axis)]; }
  void set_position(SimAxis axis, int32_t half_steps) {
    position_[static_cast<int>(axis)] = half_steps;
  }
  bool laser_firing() const;  // output bit 6 at the active level
  bool vacuum_on() const { return (output_latch_ & kVacuumBit) == 0; }
  bool lights_on() const { return (output_latch_ & kLightsBit) == 0; }
  int view() const { return (output_latch_ & kCameraViewBit) ? 1 : 0; }
  bool height_switch_closed() const;
  bool focus_switch_closed() const;
  const std::vector<SimFault>& faults() const { return faults_; }
  const std::vector<SimMark>& marks() const { return marks_; }
  // Writes to ports that belong to no register of the station (ports 0 to 2 among them).
  const std::vector<int32_t>& stray_ports() const { return stray_ports_; }
  // Reads (inpb) of ports that belong to no register of the station.
  const std::vector<int32_t>& stray_reads() const { return stray_reads_; }
  const SimSettings& settings() const { return settings_; }
  // Changes take effect at the next write; a changed marks_path is opened at the next mark.
  SimSettings& settings() { return settings_; }

  // Fault injection: the next `count` pattern changes of `axis` are not followed by the motor.
  // Each is recorded as a fault; the motor then goes on from the pattern energised at that time,
  // so its position ends `count` half-steps short.
  void InjectLostSteps(SimAxis axis, int count);

  // Called after every latch that changed a motor position or an output (for the monitor).
  void SetChangeObserver(std::function<void()> observer) { observer_ = std::move(observer); }

 private:
  void WritePort(int32_t port, int value);
  void LatchMotorByte(int value);
  void LatchOutputByte(int value);
  // Follows a newly latched coil pattern; true when the position changed.
  bool MoveMotor(SimAxis axis, int pattern, uint64_t latch_number);
  int StatusByte() const;
  int SwitchWord() const;
  void RecordMark();

  SimSettings settings_;
  LatchDecoder latches_;  // the register block: data, control and which latch takes what
  int motor_latch_ = 0;
  int output_latch_ = 0;
  uint64_t motor_latch_count_ = 0;
  uint64_t output_latch_count_ = 0;
  std::array<int32_t, 3> position_{};
  std::array<int, 3> last_pattern_{};  // last energised (non-zero) pattern per motor
  std::array<int, 3> lost_steps_left_{};
  std::vector<SimFault> faults_;
  std::vector<SimMark> marks_;
  std::vector<int32_t> stray_ports_;
  std::vector<int32_t> stray_reads_;
  std::function<void()> observer_;
  struct MarksFile;
  MarksFile* marks_file_ = nullptr;
};

}  // namespace gm
