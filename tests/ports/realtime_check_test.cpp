// The check point itself: it beats the guard's heartbeat once however much it takes, and an
// action that raises inside a take leaves the later check points taking what is asked.
#include "ports/realtime_check.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "ports/shared_guard_page.h"
#include "ports/stop_state.h"
#include "status/status_block.h"
#include "support/process_globals.h"

namespace gm {
namespace {

int g_stops = 0;

class RealtimeCheckPointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetProcessGlobals();
    g_stops = 0;
  }
  void TearDown() override {
    guard_detail::page = page_before;
    test::ResetProcessGlobals();
  }
  GuardPage* const page_before = guard_detail::page;
  static void AskStop() { status_block_detail::stop_requests->fetch_add(1); }
};

TEST_F(RealtimeCheckPointTest, ACheckPointBeatsOnceWhetherItTakesARequestOrNot) {
  auto page = std::make_unique<GuardPage>();
  guard_detail::page = page.get();
  RealtimeCheck();
  EXPECT_EQ(page->beats.load(), 1u) << "nothing asked";
  // The link's request with no change behind it, and a STOP: each taken, one beat still.
  RaiseRealtimeRequest(kGuardLinkRequest);
  AskStop();
  SetConsoleStopActions({[] { ++g_stops; }, nullptr});
  RealtimeCheck();
  EXPECT_EQ(g_stops, 1);
  EXPECT_EQ(page->beats.load(), 2u) << "a request taken";
  RealtimeCheckAtYield(CheckAt::AfterEvents);
  EXPECT_EQ(page->beats.load(), 3u) << "at a yield";
}

TEST_F(RealtimeCheckPointTest, AnActionThatRaisesLeavesTheNextChecksTaking) {
  SetConsoleStopActions({[] {
                           ++g_stops;
                           throw std::runtime_error("a port write failed");
                         },
                         nullptr});
  AskStop();
  EXPECT_THROW(RealtimeCheck(), std::runtime_error);
  EXPECT_EQ(g_stops, 1);
  EXPECT_EQ(realtime_detail::StopTakenBy(), 0u) << "no take is under way any more";
  SetConsoleStopActions({[] { ++g_stops; }, nullptr});
  AskStop();
  RealtimeCheck();
  EXPECT_EQ(g_stops, 2) << "the next STOP is taken";
  EXPECT_EQ(LastRealtimeTaken().bits, static_cast<uint32_t>(kConsoleStopRequest));
}

// A lost guard owes its STOP as the link notices the loss; the check point asks it beside the
// console's, names who asked, and before a yield's events both wait for the pass after them.
TEST_F(RealtimeCheckPointTest, TheGuardsStopAndTheConsolesAreAskedTogetherAndNamed) {
  static uint32_t by = 0;
  SetConsoleStopActions({[] { by = realtime_detail::StopTakenBy(); },
                         [] { by = realtime_detail::StopTakenBy() | 0x100; }});
  const struct {
    const char* name;
    bool guard, console;
    uint32_t by;
  } cases[] = {
      {"guard", true, false, kStopByGuard},
      {"console", false, true, kStopByConsole},
      {"both", true, true, kStopByGuard | kStopByConsole},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    by = 0;
    if (c.guard) {
      guard_detail::stop_owed = true;  // as the link's notice of a loss leaves it
      RaiseRealtimeRequest(kGuardLinkRequest);
    }
    if (c.console) AskStop();
    RealtimeCheckAtYield(CheckAt::BeforeEvents);
    EXPECT_EQ(by, 0u) << "before the events nothing is taken";
    RealtimeCheckAtYield(CheckAt::AfterEvents);
    EXPECT_EQ(by, c.by | 0x100);
    EXPECT_FALSE(guard_detail::stop_owed);
    by = 0;
    RealtimeCheck();
    EXPECT_EQ(by, 0u) << "each ask is taken once";
  }
  // A STOP the guard owed while nothing ran is not the next operation's.
  guard_detail::stop_owed = true;
  DiscardGuardStop();
  RealtimeCheck();
  EXPECT_EQ(by, 0u);
}

}  // namespace
}  // namespace gm
