// One operation at a time: a start asked at a yield of a running park, homing, marking run,
// rotate-and-mark or frame is refused on the status line, moves nothing and leaves the operator's
// Esc in force; the toggles and the jogs still act inside a run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "commands/command_fixture.h"
#include "core/machine_state.h"
#include "panel/commands/button_clicks.h"
#include "panel/commands/frame_resume.h"
#include "support/para_file.h"
#include "toolkit/toolkit.h"

namespace gm::test {
namespace {

class OperationGateTest : public CommandTest {
 protected:
  // Homed, at the first record of a four-record path, so that every operation can run.
  void SetUp() override {
    CommandTest::SetUp();
    ParkHomeAndStandAtTheStart();
    WriteFile(DrivePath("c:\\tavu\\ZintarJarvo\\plane1.osf"),
              "[Plane]\r\nSawing_line_00001=1 0 -0.5 \r\nSawing_line_00002=0 1 -0.5 \r\n"
              "Sawing_line_00003=-1 0 -0.5 \r\nSawing_line_00004=0 -1 -0.5 \r\n");
    WritePath();
  }
  // The point file as "MARK " finds it ("Get Data and MARK" writes its own).
  void WritePath() {
    WriteFile(DrivePath("c:\\tesk3d\\abc.txt"),
              " 1000 -500  0 \r\n 1000 -480  9 \r\n 1000 -500  18 \r\n 1000 -500  27 \r\n");
  }

  struct Seen {
    int32_t rotation, height, focus;
    int output;
    bool operator==(const Seen& o) const {
      return rotation == o.rotation && height == o.height && focus == o.focus && output == o.output;
    }
  };
  Seen Now() const {
    return {Position(SimAxis::Rotation), Position(SimAxis::Height), Position(SimAxis::Focus),
            Output()};
  }
};

struct Start {
  const char* name;
  std::function<void()> start;
};

const std::vector<Start>& Starts() {
  static const std::vector<Start> starts = {
      {"Park", [] { Command1Click(); }},
      {"Home", [] { Command3Click(); }},
      {"MARK", [] { Command6Click(); }},
      {"Get Data and MARK", [] { Command2Click(); }},
      {"Rotate and mark", [] { Label10Click(); }},
      {"Rotate and mark", [] { ForwardKeyToCommands('8'); }},
      {"Frame", [] { FrameButtonClick(); }},
      {"Resume", [] { ResumeButtonClick(); }},
  };
  return starts;
}

// The issue an operator met: Esc, then a second start in the same moment of a run. The second
// start used to clear the Esc and run inside the first.
TEST_F(OperationGateTest, AStartInsideARunningOperationIsRefusedAndKeepsTheEsc) {
  const struct {
    const char* running;  // as the refusal names it
    std::function<void()> start;
    const char* stopped;  // Label7 after the outer operation, stopped by the Esc, if it says
    bool turn;            // rotate-and-mark: the turn stopped by the Esc
  } outers[] = {
      {"marking run", [] { Command6Click(); }, "Marking Interrupted - Stopped", false},
      {"marking run", [] { Command2Click(); }, "Marking Interrupted - Stopped", false},
      {"frame", [] { FrameButtonClick(); }, "Marking Interrupted - Stopped", false},
      // The Esc stops the first of the click's two homings.
      {"homing", [] { Command3Click(); }, nullptr, false},
      {"rotate and mark", [] { ForwardKeyToCommands('8'); }, nullptr, true},
  };
  for (const auto& outer : outers) {
    for (const Start& inner : Starts()) {
      SCOPED_TRACE(std::string(outer.running) + " / " + inner.name);
      bool given = false;
      Seen before{}, after{};
      std::string caption;
      int16_t stop_after = 0;
      AtYield(2, [&] {
        given = true;
        m().StopRequested = -1;  // the operator's Esc
        before = Now();
        inner.start();
        after = Now();
        caption = toolkit->Caption(ControlId::Label7);
        stop_after = static_cast<int16_t>(m().StopRequested.value());
      });
      WritePath();
      const int32_t rotation = Position(SimAxis::Rotation);
      outer.start();
      ASSERT_TRUE(given);
      EXPECT_EQ(caption, std::string(inner.name) + " refused: " + outer.running +
                             " in progress - Esc stops it");
      EXPECT_TRUE(before == after) << "the refused start moved or switched something";
      EXPECT_EQ(stop_after, -1) << "the refused start cleared the operator's Esc";
      if (outer.stopped) {
        EXPECT_EQ(toolkit->Caption(ControlId::Label7), outer.stopped);
      }
      if (outer.turn) {
        // Rotate-and-mark stopped at its second step: two half-steps, not a whole turn.
        EXPECT_EQ(std::abs(Position(SimAxis::Rotation) - rotation), 2);
      }
      EXPECT_FALSE(station->laser_firing());
      // The next operation starts: the refusal left nothing running.
      StandAtTheStart();
    }
  }
}

TEST_F(OperationGateTest, TogglesAndJogsStillActInsideARun) {
  Seen before{}, after{};
  AtYield(2, [&] {
    before = Now();
    ForwardKeyToCommands('2');  // the vacuum toggled
    ForwardKeyToCommands('9');  // the height jogged by 8 half-steps
    after = Now();
  });
  Command6Click();
  EXPECT_NE(after.output & 0x20, before.output & 0x20) << "the vacuum toggle did not act";
  EXPECT_EQ(std::abs(after.height - before.height), 8) << "the jog did not move the height";
  EXPECT_EQ(after.rotation, before.rotation);
  EXPECT_EQ(toolkit->Caption(ControlId::Label7), "Marking OVER");
}

}  // namespace
}  // namespace gm::test
