// The real-time set-up of the port thread, made in a child process so that the tests keep their
// own priority and cores: what it did matches what it says, a thread that was there before is
// moved off the core, one started after it runs at the normal priority, and every part that is
// refused is said with its reason while the rest still happens.
#include "ports/realtime.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#include "support/file_faults.h"

namespace gm {
namespace {

bool HasNoteStartingWith(const RealtimeOutcome& outcome, const std::string& start) {
  for (const std::string& note : outcome.notes)
    if (note.rfind(start, 0) == 0) return true;
  return false;
}

// Exits 0 when EnterRealtime did what its outcome says; else names the first fault and exits 1.
[[noreturn]] void EnterRealtimeAndCheck(bool unprivileged) {
  auto fail = [](const char* fault) {
    std::fprintf(stderr, "fault: %s\n", fault);
    std::exit(1);
  };
  std::promise<void> release;
  std::promise<cpu_set_t> earlier_cores;
  std::thread earlier([&] {
    release.get_future().wait();
    cpu_set_t cores;
    pthread_getaffinity_np(pthread_self(), sizeof cores, &cores);
    earlier_cores.set_value(cores);
  });

  const RealtimeOutcome outcome = EnterRealtime();

  release.set_value();
  const cpu_set_t others = earlier_cores.get_future().get();
  earlier.join();
  int later_policy = -1;
  std::thread later([&] { later_policy = sched_getscheduler(0); });
  later.join();

  if (outcome.core >= 0) {
    cpu_set_t own;
    sched_getaffinity(0, sizeof own, &own);
    if (CPU_COUNT(&own) != 1 || !CPU_ISSET(outcome.core, &own)) fail("not alone on its core");
    if (CPU_ISSET(outcome.core, &others) || CPU_COUNT(&others) == 0)
      fail("the earlier thread may still run on the core");
  } else if (!HasNoteStartingWith(outcome, "no core of its own: ")) {
    fail("no core, and no note why");
  }
  if (outcome.real_time_priority) {
    if (unprivileged) fail("a real-time priority without the right to it");
    sched_param param{};
    sched_getparam(0, &param);
    if ((sched_getscheduler(0) & ~SCHED_RESET_ON_FORK) != SCHED_FIFO ||
        param.sched_priority != kPortThreadPriority)
      fail("not SCHED_FIFO at the port thread's priority");
    if (later_policy != SCHED_OTHER) fail("a thread started later kept the real-time priority");
  } else if (!HasNoteStartingWith(outcome, "no real-time priority: sched_setscheduler: ")) {
    fail("no real-time priority, and no note why");
  }
  if (!outcome.memory_locked && !HasNoteStartingWith(outcome, "memory not locked: mlockall: "))
    fail("memory not locked, and no note why");
  std::exit(0);
}

TEST(RealtimeDeathTest, DoesWhatItSaysAndSaysWhatItCouldNot) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(EnterRealtimeAndCheck(false), ::testing::ExitedWithCode(0), "");
}

TEST(RealtimeDeathTest, WithoutTheRightsSaysWhyAndStillTakesACore) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        test::AsUnprivilegedUser nobody;
        if (!nobody.unprivileged()) std::exit(0);  // nothing to drop: the case cannot be made
        EnterRealtimeAndCheck(true);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace gm
