// The one check point: a signal, the console's STOP and the panel's Esc, each asked inside a
// Delay's wait or at a yield of a running operation, and where each is taken into the stop state.
#include "ports/realtime_check.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>

#include "commands/command_fixture.h"
#include "core/machine_state.h"
#include "motion/console_stop.h"
#include "motion/delay.h"
#include "ports/ports.h"
#include "ports/stop_state.h"
#include "ports/termination.h"
#include "status/status_block.h"
#include "toolkit/toolkit.h"

namespace gm::test {
namespace {

enum class Source { Signal, ConsoleStop, Esc };
enum class Moment { InADelay, AtAYield };

class RealtimeCheckTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    InstallTerminationHandlers();
    SetTerminationActions({[] { Machine().StopRequested = -1; }, [](int) {}});
    InstallConsoleStop([] { ForwardKeyToCommands(27); });
  }
  void Ask(Source source) {
    switch (source) {
      case Source::Signal:
        std::raise(SIGTERM);
        break;
      case Source::ConsoleStop:
        PublishedBlock().stop_requests.fetch_add(1);
        break;
      case Source::Esc:
        toolkit->PostEsc([] { ForwardKeyToCommands(27); });
        break;
    }
  }
};

TEST_F(RealtimeCheckTest, EachSourceIsTakenAtTheCheckPointOfADelayAndOfAYield) {
  const struct {
    const char* name;
    Source source;
    Moment moment;
    uint32_t bit;    // the bit the check point took; 0: none
    CheckAt at;      // where it took it
    bool step_stop;  // the loops that step without yielding end at their next step
    bool held_off;   // the laser held off at the port
    uint32_t by;     // who the stop state names first (StopBy); 0: no stop asked yet
  } cases[] = {
      // Inside a Delay: the laser goes off within the wait, and the loops that step end.
      {"signal in a Delay", Source::Signal, Moment::InADelay, kSignalRequest, CheckAt::Look, false,
       true, kStopBySignal},
      {"STOP in a Delay", Source::ConsoleStop, Moment::InADelay, kConsoleStopRequest, CheckAt::Look,
       true, true, kStopByConsole},
      // At a yield a signal is taken before the events, a STOP after them as the yield's Esc.
      {"signal at a yield", Source::Signal, Moment::AtAYield, kSignalRequest, CheckAt::BeforeEvents,
       false, true, kStopBySignal},
      {"STOP at a yield", Source::ConsoleStop, Moment::AtAYield, kConsoleStopRequest,
       CheckAt::AfterEvents, false, false, kStopByConsole},
      // Esc is the window's input: a yield's events take it; inside a Delay it waits in the input
      // for the next yield, or for the run's loops that look for it before each step.
      {"Esc in a Delay", Source::Esc, Moment::InADelay, 0, CheckAt::Look, false, false, 0},
      {"Esc at a yield", Source::Esc, Moment::AtAYield, 0, CheckAt::Look, false, false, kStopByEsc},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartAgain();
    ResetTermination();
    InstallTerminationHandlers();
    SetTerminationActions({[] { Machine().StopRequested = -1; }, [](int) {}});
    InstallConsoleStop([] { ForwardKeyToCommands(27); });
    ResetRealtimeRequests();
    Key('5');  // the laser on
    ASSERT_TRUE(station->laser_firing());
    BeginStoppableOperation();
    m().StopRequested = 0;

    if (c.moment == Moment::InADelay) {
      SetDelayAlarm(DelayCalls() + 1, [&] { Ask(c.source); });
      Delay(1);
    } else {
      AtYield(1, [&] { Ask(c.source); });
      YieldToEvents();
    }
    const bool taken_in_the_delay = c.moment == Moment::InADelay && c.source != Source::Esc;
    const bool taken_at_the_yield = c.moment == Moment::AtAYield;
    EXPECT_EQ(m().StopRequested.value(), taken_in_the_delay || taken_at_the_yield ? -1 : 0);
    EXPECT_EQ(LastRealtimeTaken().bits, c.bit);
    if (c.bit != 0) {
      EXPECT_EQ(LastRealtimeTaken().at, c.at);
    }
    EXPECT_EQ(StepStopAsked(), c.step_stop);
    EXPECT_EQ(CurrentStop().first, c.by) << StopByName(CurrentStop().first);
    EXPECT_EQ(CurrentStop().since_ns != 0, c.by != 0);
    EXPECT_EQ(LaserHeldOff() || LaserHeldUntilOff(), c.held_off);
    EXPECT_EQ(station->laser_firing(), !c.held_off);
    EXPECT_EQ(realtime_detail::requests.load(), 0u);  // nothing left for a later check

    // An Esc left waiting is the next yield's.
    if (c.source == Source::Esc && c.moment == Moment::InADelay) {
      YieldToEvents();
      EXPECT_EQ(m().StopRequested.value(), -1);
      EXPECT_EQ(CurrentStop().first, static_cast<uint32_t>(kStopByEsc));
    }
    EndStoppableOperation();
  }
}

}  // namespace
}  // namespace gm::test
