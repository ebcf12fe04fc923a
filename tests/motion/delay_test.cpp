// Delay: passes of the count-down per count, the 32-bit product check, loose counts.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/loose.h"
#include "motion/delay.h"
#include "platform/runtime_error.h"

namespace gm {
namespace {

uint64_t PassesOf(int32_t n) {
  uint64_t before = DelayPasses();
  Delay(n);
  return DelayPasses() - before;
}

TEST(Delay, RunsNTimes1000PlusOnePassesAndNoneWhenNegative) {
  EXPECT_EQ(PassesOf(0), 1u);
  EXPECT_EQ(PassesOf(1), 1001u);
  EXPECT_EQ(PassesOf(7), 7001u);
  EXPECT_EQ(PassesOf(-1), 0u);
  EXPECT_EQ(PassesOf(-5), 0u);
}

TEST(Delay, LargestCountRunsAndTheNextOverflowsBeforeWaiting) {
  // 2147483 x 1000 = 2147483000 is the last product inside 32 bits.
  EXPECT_EQ(PassesOf(2147483), 2147483001u);
  uint64_t before = DelayPasses();
  try {
    Delay(2147484);
    FAIL() << "no overflow";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code(), ErrorCode::Overflow);
  }
  EXPECT_THROW(Delay(-2147484), RuntimeError);
  EXPECT_EQ(DelayPasses(), before);
}

TEST(Delay, LooseCountIsRoundedHalfToEvenAtTheCall) {
  uint64_t before = DelayPasses();
  Delay(Loose(2.5));  // 2
  EXPECT_EQ(DelayPasses() - before, 2001u);
  before = DelayPasses();
  Delay(Loose(0.5));  // 0: one pass
  Delay(Loose());     // empty is 0: one pass
  EXPECT_EQ(DelayPasses() - before, 2u);
  EXPECT_THROW(Delay(Loose(3e9)), RuntimeError);  // does not fit 32 bits
}

}  // namespace
}  // namespace gm
