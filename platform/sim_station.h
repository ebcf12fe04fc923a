// The simulated station: a software model of the machine behind the registers, the default
// backend. It decodes the latch protocol, turns latched coil patterns into motor half-steps,
// closes the home switches at set positions and records what the laser would have marked.
//
// Register block (port mode 1) at the attached base B: data register B, status B + 1, control
// B + 2. The motor latch takes the data byte on a rising edge of control bit 2 (value 4); the
// output latch takes it on a falling edge of control bit 1 (value 2). Port mode 0: outpor(769)
// drives the output latch directly, input_byte(1) reads the switch card.
//
// Motor positions are in half-steps and count the way the axis coordinate grows for an axis
// that is not inverted: rotation and focus +1 when the coil pattern moves one table entry
// forward, height +1 when it moves one entry back. A pattern change of more than one entry
// (or to a pattern not in the table) is a lost step and is recorded as a fault.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ports.h"

namespace gm {

struct SimSettings {
  int32_t register_base = 888;      // where the register block answers until attached
  int32_t height_switch_at = -200;  // height switch closed at or below this height position
  int32_t focus_switch_at = 200;    // focus switch closed at or above this focus position
  bool laser_active_high = true;    // laser fires while output bit 6 is 1 (else while it is 0)
  int32_t switch_card_port = 0;     // unused by the model; kept for symmetry with dev-port
  std::string marks_path;           // when set, every marked step is appended there
};

enum class SimAxis { Rotation = 0, Height = 1, Focus = 2 };

struct SimFault {
  SimAxis axis;
  int from_pattern;
  int to_pattern;
  uint64_t latch_number;
};

struct SimMark {
  int32_t rotation, height, focus;  // motor positions in half-steps while the laser was firing
};

class SimulatedStation : public PortBackend {
 public:
  explicit SimulatedStation(SimSettings settings = {});
  ~SimulatedStation() override;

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
  int32_t position(SimAxis axis) const { return position_[static_cast<int>(axis)]; }
  void set_position(SimAxis axis, int32_t half_steps) {
    position_[static_cast<int>(axis)] = half_steps;
  }
  bool laser_firing() const;  // output bit 6 at the active level
  bool vacuum_on() const { return (output_latch_ & 32) == 0; }
  bool lights_on() const { return (output_latch_ & 128) == 0; }
  int view() const { return (output_latch_ & 16) ? 1 : 0; }
  bool height_switch_closed() const;
  bool focus_switch_closed() const;
  const std::vector<SimFault>& faults() const { return faults_; }
  const std::vector<SimMark>& marks() const { return marks_; }
  // Writes to ports that belong to no register of the station (ports 0 to 2 among them).
  const std::vector<int32_t>& stray_ports() const { return stray_ports_; }
  const SimSettings& settings() const { return settings_; }
  SimSettings& settings() { return settings_; }

  // Fault injection: the next `count` pattern changes of `axis` are not followed by the motor.
  void InjectLostSteps(SimAxis axis, int count);

  // Called after every latch that changed a motor position or an output (for the monitor).
  void SetChangeObserver(std::function<void()> observer) { observer_ = std::move(observer); }

 private:
  void WriteData(int value);
  void WriteControl(int value);
  void LatchMotorByte(int value);
  void LatchOutputByte(int value);
  void MoveMotor(SimAxis axis, int pattern);
  int StatusByte() const;
  void RecordMarkIfFiring();

  SimSettings settings_;
  int32_t base_;
  int data_ = 0;
  int control_ = 0;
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
  std::function<void()> observer_;
  struct MarksFile;
  MarksFile* marks_file_ = nullptr;
};

}  // namespace gm
