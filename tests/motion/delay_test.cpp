// Delay: passes of the count-down per count, the 32-bit product check, loose counts, the pass
// time kept by the clock, and the pass-time option's values.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "core/loose.h"
#include "files/runtime_error.h"
#include "motion/delay.h"

namespace gm {
namespace {

uint64_t PassesOf(int32_t n) {
  uint64_t before = DelayPasses();
  Delay(n);
  return DelayPasses() - before;
}

// Every test leaves the pass time as it found it, and no notice installed.
class DelayTest : public ::testing::Test {
 protected:
  void TearDown() override {
    OnPassTimeNotKept(nullptr);
    SetPassTime(saved_);
  }

 private:
  double saved_ = PassTime();
};

TEST_F(DelayTest, RunsNTimes1000PlusOnePassesAndNoneWhenNegative) {
  for (double pass_ns : {kDefaultPassTimeNs, 0.0}) {
    SetPassTime(pass_ns);
    EXPECT_EQ(PassesOf(0), 1u);
    EXPECT_EQ(PassesOf(1), 1001u);
    EXPECT_EQ(PassesOf(7), 7001u);
    EXPECT_EQ(PassesOf(9), 9001u);  // more than one stretch between looks at the clock
    EXPECT_EQ(PassesOf(-1), 0u);
    EXPECT_EQ(PassesOf(-5), 0u);
  }
}

TEST_F(DelayTest, LargestCountRunsAndTheNextOverflowsBeforeWaiting) {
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

TEST_F(DelayTest, LooseCountIsRoundedHalfToEvenAtTheCall) {
  uint64_t before = DelayPasses();
  Delay(Loose(2.5));  // 2
  EXPECT_EQ(DelayPasses() - before, 2001u);
  before = DelayPasses();
  Delay(Loose(0.5));  // 0: one pass
  Delay(Loose());     // empty is 0: one pass
  EXPECT_EQ(DelayPasses() - before, 2u);
  EXPECT_THROW(Delay(Loose(3e9)), RuntimeError);  // does not fit 32 bits
}

// The clock holds a Delay to its passes times the pass time however fast the count-down runs;
// it may end early only by the lateness of its last clock read (under half a microsecond).
TEST_F(DelayTest, LastsThePassesTimesThePassTime) {
  struct Case {
    double pass_ns;
    int32_t n;
  };
  for (const Case& c : {Case{1000, 1}, Case{2.5, 10}, Case{100000, 0}, Case{37, 3}}) {
    SetPassTime(c.pass_ns);
    const auto begin = std::chrono::steady_clock::now();
    Delay(c.n);
    const double took_ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - begin).count();
    const double set_ns = (c.n * 1000.0 + 1) * c.pass_ns;
    EXPECT_GE(took_ns, set_ns - 500) << c.pass_ns << " ns a pass, n " << c.n;
  }
}

TEST_F(DelayTest, SaysOnceWhenThisComputerCannotKeepThePassTime) {
  static int notices;
  static double fastest_ns;
  notices = 0;
  OnPassTimeNotKept([](double fastest, double set) {
    ++notices;
    fastest_ns = fastest;
    EXPECT_EQ(set, 0.001);
  });
  SetPassTime(0.001);  // a picosecond a pass: no computer counts that fast
  // Two billion passes at a time, until half a second of count-down has been timed.
  for (int i = 0; i < 4 && notices == 0; ++i) Delay(2147483);
  EXPECT_EQ(notices, 1);
  EXPECT_GT(fastest_ns, 0.001);
  Delay(10);
  EXPECT_EQ(notices, 1);
}

TEST(PassTimeOption, ReadsRawOrPlainNanoseconds) {
  struct Case {
    const char* text;
    bool valid;
    double ns;
  };
  const Case cases[] = {
      {"raw", true, 0},          {"0.7", true, 0.7}, {"1", true, 1},           {".5", true, 0.5},
      {"1000000000", true, 1e9}, {"", false, 0},     {"0", false, 0},          {"0.0", false, 0},
      {"-1", false, 0},          {"1e3", false, 0},  {"0x10", false, 0},       {"inf", false, 0},
      {"1.2.3", false, 0},       {" 1", false, 0},   {"1000000001", false, 0}, {"RAW", false, 0},
  };
  for (const Case& c : cases) {
    double ns = -1;
    EXPECT_EQ(ParsePassTime(c.text, &ns), c.valid) << "'" << c.text << "'";
    EXPECT_EQ(ns, c.valid ? c.ns : -1) << "'" << c.text << "'";
  }
}

}  // namespace
}  // namespace gm
