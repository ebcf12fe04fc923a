// Stops outside the path's yields: an Esc typed while the run positions on its first record keeps
// the laser from ever firing; a STOP of the console or an Esc typed during the return by the step
// counters or the final rotation ends those moves at the next step, and the position is counted
// from the steps made.
#include <cmath>
#include <string>

#include "console/console_state.h"
#include "core/machine_state.h"
#include "marking/marking_run.h"
#include "motion/console_stop.h"
#include "motion/delay.h"
#include "panel/commands/button_clicks.h"
#include "panel/commands/command_keys.h"
#include "status/status_block.h"
#include "support/marking_fixture.h"
#include "toolkit/toolkit.h"

namespace gm::test {
namespace {

// Delays of one paced step with no delays set: the two paces, the axis's own delay and the two
// of each of its two latch calls.
constexpr uint64_t kDelaysPerStep = 7;

class RunStopTest : public MarkingTest {
 protected:
  void SetUp() override {
    MarkingTest::SetUp();
    InstallConsoleStop([] { ForwardKeyToCommands(27); });
  }
  // A new process for the next case of a table.
  void Fresh() {
    MarkingTest::TearDown();
    SetUp();
    log.clear();
  }

  // Esc typed on the window inside the `n`-th Delay from now: it waits in the window's input, as
  // a key does while the routines step without yielding.
  void TypeEscAtDelay(uint64_t n) {
    SetDelayAlarm(DelayCalls() + n, [this] { TypeEscNow(); });
  }
  void TypeEscNow() {
    toolkit->PostEsc([] { ForwardKeyToCommands(27); });
  }
  static void AskStop() { PublishedBlock().stop_requests.fetch_add(1); }

  // Once the status line shows `caption`, `act` inside the `n`-th Delay after it.
  void AtDelayAfterCaption(const std::string& caption, uint64_t n, std::function<void()> act) {
    auto armed = std::make_shared<bool>(false);
    AddObserverHandle(AddRepaintObserver([this, caption, n, act, armed] {
      if (*armed || toolkit->Caption(ControlId::Label7) != caption) return;
      *armed = true;
      SetDelayAlarm(DelayCalls() + n, act);
    }));
  }

  // The spindle's degree as its motor stands, within the turn.
  double SpindleDegree() const {
    return std::fmod(Pos(SimAxis::Rotation) * 360.0 / 1600 + 720, 360);
  }
  double ShownDegree() { return std::fmod(m().CurDegree.ToDouble() + 720, 360); }
  bool Shown(const std::string& text) const {
    for (const std::string& c : Captions())
      if (c == text) return true;
    return false;
  }
};

TEST_F(RunStopTest, EscTypedWhileTheRunPositionsKeepsTheLaserOff) {
  // The first record 20 spindle half-steps from the start: 140 Delays of positioning.
  const struct {
    const char* name;
    uint64_t delay;
    int32_t rotation_at_most;
  } cases[] = {
      {"in the spindle's second step", 10, 2},
      {"in the pace after the last step", 20 * kDelaysPerStep, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    WritePointFile({{0, 0, 4.5}, {0, 0, 9}, {0, 0, 13.5}});
    TypeEscAtDelay(c.delay);
    Command6Click();
    EXPECT_EQ(Log().find("L1"), std::string::npos) << Log();
    EXPECT_TRUE(station->marks().empty());
    EXPECT_FALSE(Shown("Marking in Progress... LASER ON!!!  "));
    EXPECT_TRUE(Shown("Marking Interrupted - Stopped"));
    EXPECT_LE(Pos(SimAxis::Rotation), c.rotation_at_most);
    EXPECT_GT(Pos(SimAxis::Rotation), 0);
    EXPECT_NEAR(ShownDegree(), SpindleDegree(), 1e-6);
    EXPECT_EQ(m().StopRequested.value(), -1);
    EXPECT_EQ(LastMarkingRunOutcome().end, MarkingRunOutcome::End::Stopped);
    EXPECT_EQ(StoppedRunText(LastMarkingRunOutcome()), "stopped during positioning");
  }
}

TEST_F(RunStopTest, StopDuringTheReturnEndsItAtTheNextStep) {
  // From the start onto the first record with no step; the path 30 microns up and 80 spindle
  // half-steps on. The return takes the height back first (30 steps), then the spindle (80); the
  // final rotation turns 80 more.
  const struct {
    const char* name;
    const char* caption;  // the phase's caption; the stop comes in its sixth step
    bool by_esc;
    int32_t height, rotation;  // where the motors stop
  } cases[] = {
      {"STOP in the return", "Going to Initial Position", false, 24, 80},
      {"Esc in the return", "Going to Initial Position", true, 24, 80},
      {"STOP in the final rotation", "Marking OVER", false, 0, -6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    WritePointFile({{0, 0, 0}, {0, 30, 9}, {0, 30, 18}});
    const bool by_esc = c.by_esc;
    AtDelayAfterCaption(c.caption, 5 * kDelaysPerStep + 3, [this, by_esc] {
      if (by_esc) {
        TypeEscNow();
      } else {
        AskStop();
      }
    });
    Command6Click();
    EXPECT_EQ(Pos(SimAxis::Height), c.height);
    EXPECT_EQ(Pos(SimAxis::Rotation), c.rotation);
    // The position is the motors', as the close saves it.
    EXPECT_NEAR(m().CurHeight.ToDouble(), Pos(SimAxis::Height), 1e-9);
    EXPECT_NEAR(ShownDegree(), SpindleDegree(), 1e-6);
    EXPECT_EQ(m().StopRequested.value(), -1);
    EXPECT_TRUE(CurrentConsoleActivity().stopped);
    EXPECT_EQ(LastMarkingRunOutcome().end, MarkingRunOutcome::End::Stopped);
    // The journal's words and the status line's agree, and the line stays.
    EXPECT_EQ(StoppedRunText(LastMarkingRunOutcome()), "stopped during the return");
    EXPECT_EQ(toolkit->Caption(ControlId::Label7),
              "Marking Interrupted - Stopped during the return");
    EXPECT_TRUE(toolkit->Visible(ControlId::Label7));
    EXPECT_FALSE(Shown("Marking OVER") && std::string(c.caption) != "Marking OVER");
    EXPECT_EQ(Log().find("L1"), Log().rfind("L1")) << "the laser fired once, for the path";
  }
}

}  // namespace
}  // namespace gm::test
