// The output toggles from the start-up state: the one bit each owns in the latched output byte,
// the label captions and colours, and the order of repaint and push-out.
#include <gtest/gtest.h>

#include "commands/command_fixture.h"
#include "core/machine_state.h"

namespace gm {
namespace {

using test::ColourName;
using test::CommandTest;
using test::Look;

constexpr int kLaserBit = 64;

class LaserToggleTest : public CommandTest, public ::testing::WithParamInterface<int> {};

TEST_P(LaserToggleTest, FiveTwiceFlipsBitSixAtThePolarityAndLeavesLabel8) {
  const int inverted = GetParam();
  StartAgain(inverted);
  const int off = inverted == 0 ? 0 : kLaserBit;
  const std::string label8 = Look(*toolkit, ControlId::Label8);
  EXPECT_EQ(Output() & kLaserBit, off);

  Key('5');
  EXPECT_EQ(Output() & kLaserBit, kLaserBit - off);
  EXPECT_TRUE(station->laser_firing());
  EXPECT_TRUE(toolkit->Visible(ControlId::Label6));
  EXPECT_EQ(m().LaserState.ToDouble(), 0);
  EXPECT_EQ(Look(*toolkit, ControlId::Label8), label8);

  Key('5');
  EXPECT_EQ(Output() & kLaserBit, off);
  EXPECT_FALSE(station->laser_firing());
  EXPECT_FALSE(toolkit->Visible(ControlId::Label6));
  EXPECT_EQ(m().LaserState.ToDouble(), 1);
  EXPECT_EQ(Look(*toolkit, ControlId::Label8), "\"START LASER\" red/white");
}

INSTANTIATE_TEST_SUITE_P(Polarity, LaserToggleTest, ::testing::Values(0, 1));

// Each toggle as pressed from start-up: the byte after each press and the label it leaves.
struct TogglePress {
  int output;         // latched output byte (rotation pattern 3 in bits 0 to 3)
  std::string label;  // caption and colours of the toggle's label
};
struct ToggleCase {
  char key;
  ControlId label;
  std::vector<TogglePress> presses;
};

class ToggleSequenceTest : public CommandTest, public ::testing::WithParamInterface<ToggleCase> {};

TEST_P(ToggleSequenceTest, EachPressFromStartUp) {
  const ToggleCase& c = GetParam();
  for (size_t i = 0; i < c.presses.size(); ++i) {
    const uint64_t latches = station->output_latches();
    Key(c.key);
    EXPECT_EQ(Output(), c.presses[i].output) << "press " << i + 1;
    EXPECT_EQ(Look(*toolkit, c.label), c.presses[i].label) << "press " << i + 1;
    // Push-out: two latch calls of two passes each.
    EXPECT_EQ(station->output_latches() - latches, 4u) << "press " << i + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, ToggleSequenceTest,
                         ::testing::Values(ToggleCase{'2',
                                                      ControlId::Label9,
                                                      {{3 + 32, "\"START VACUUM\" red/white"},
                                                       {3, "\"STOP VACUUM\" green/dark blue"},
                                                       {3 + 32, "\"START VACUUM\" red/white"}}},
                                           ToggleCase{' ',
                                                      ControlId::Label9,
                                                      {{3 + 32, "\"START VACUUM\" red/white"},
                                                       {3, "\"STOP VACUUM\" green/dark blue"}}},
                                           // Start-up cleared bit 4: the first press only
                                           // recolours; the caption never changes.
                                           ToggleCase{'e',
                                                      ControlId::Label11,
                                                      {{3, "\"    TOGGLE VIEWS\" green/blue"},
                                                       {3 + 16, "\"    TOGGLE VIEWS\" red/white"},
                                                       {3, "\"    TOGGLE VIEWS\" green/blue"}}},
                                           ToggleCase{'!',
                                                      ControlId::Label12,
                                                      {{3 + 128, "\"LIGHTS OFF\" red/white"},
                                                       {3, "\"LIGHTS ON\" green/dark blue"},
                                                       {3 + 128, "\"LIGHTS OFF\" red/white"}}}));

// Each toggle changes only its own bit, whatever the others and the rotation pattern hold.
TEST_F(CommandTest, EachToggleChangesOnlyItsOwnBit) {
  Keys("666");  // rotation pattern no longer 3
  Keys("52e e!");
  const struct {
    char key;
    int bit;
  } toggles[] = {{'5', 64}, {'2', 32}, {' ', 32}, {'e', 16}, {'!', 128}};
  for (const auto& t : toggles) {
    for (int press = 0; press < 2; ++press) {
      const int before = Output();
      Key(t.key);
      EXPECT_EQ(Output() ^ before, t.bit) << t.key << " press " << press + 1;
      EXPECT_EQ(m().OutputBits.ToInt32() & 15, 0) << t.key;
    }
  }
}

// A state other than 0 takes the second branch, as 1 does.
TEST_F(CommandTest, AnyStateButZeroCountsAsSet) {
  m().VacuumState = Loose::Real(7);
  m().OutputBits = BitOr(m().OutputBits, 32);
  Key('2');
  EXPECT_EQ(m().VacuumState.ToDouble(), 0);
  EXPECT_EQ(Output() & 32, 0);
  EXPECT_EQ(toolkit->Caption(ControlId::Label9), "STOP VACUUM");
}

// Laser and vacuum show their label after the output has changed; the lights show theirs
// first; the camera view is not repainted at all.
TEST_F(CommandTest, RepaintComesAfterTheLatchCyclesExceptForTheLights) {
  std::vector<int> at_repaint;
  int handle = AddRepaintObserver([&] { at_repaint.push_back(Output()); });
  Key('5');
  Key('2');
  Key('!');
  const int repaints = toolkit->repaints();
  Key('e');
  Key('e');
  RemoveObserver(handle);
  EXPECT_EQ(at_repaint, (std::vector<int>{3 + 64, 3 + 64 + 32, 3 + 64 + 32}));
  EXPECT_EQ(toolkit->repaints(), repaints);
  EXPECT_EQ(Output(), 3 + 64 + 32 + 128 + 16);
}

}  // namespace
}  // namespace gm
