// The machine as start-up leaves it, for the command tests: tables filled, outputs at rest with
// the laser off, jog speed 1, the parameters set directly, the panel created, every output
// latched once so that the simulated station knows where its motors stand.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/laser_level.h"
#include "panel/commands/command_keys.h"
#include "support/station_fixture.h"

namespace gm::test {

class CommandTest : public StationTest {
 protected:
  void SetUp() override;

  // Start-up state with the given laser polarity (the simulated laser fires accordingly).
  void StartUpState(int laser_inverted = 0);
  // A new machine, toolkit and station in start-up state (for comparing two ways to the same
  // command within one test).
  void StartAgain(int laser_inverted = 0);

  void Key(char key) { ForwardKeyToCommands(static_cast<int16_t>(key)); }
  void Keys(const std::string& keys) {
    for (char k : keys) Key(k);
  }

  int Output() const { return station->output_byte(); }
  int32_t Position(SimAxis axis) const { return station->position(axis); }
  // Every field of the machine state as "NAME=text", in declaration order.
  static std::vector<std::string> Fields();
  // Captions, colours and visibility of the labels the commands write.
  std::vector<std::string> Labels() const;
  // The position set to 0 degrees, height -500, focus 1000, where the test paths begin.
  void StandAtTheStart();
  // para.txt of the test parameters written, the machine parked and homed, then standing at the
  // start.
  void ParkHomeAndStandAtTheStart();
  // Calls `action` at the `n`-th yield (counting from now), before that yield's events run.
  void AtYield(uint64_t n, std::function<void()> action);
  uint64_t YieldsSinceStart() const { return YieldCount() - yields_at_start_; }

  void TearDown() override;

 private:
  std::vector<int> observers_;
  uint64_t yields_at_start_ = 0;
};

std::string ColourName(Rgb colour);
// A control as the operator sees it: "caption" background/text colour names.
std::string Look(const HeadlessToolkit& tk, ControlId id);

}  // namespace gm::test
