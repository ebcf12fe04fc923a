// The trace decoder reading back what the real routines wrote: steps per axis and direction,
// moves against yield-paced segments, the laser, and the lines outside the latch protocol.
#include "ports/trace_decoding.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/laser_level.h"
#include "motion/latch_cycles.h"
#include "motion/stepper.h"
#include "support/station_fixture.h"
#include "toolkit/toolkit.h"

namespace gm::test {
namespace {

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The summary's lines without its header, and the sum of their delay passes apart.
struct Summary {
  std::vector<std::string> lines;  // "| passes N" left out
  long long passes = 0;
};

Summary Decode(const std::string& trace) {
  std::istringstream in(trace);
  std::istringstream out(DecodeTrace(in));
  Summary s;
  // Plain string search: std::regex draws a false maybe-uninitialized warning from GCC 12 in
  // the sanitizer build.
  const std::string passes = " | passes ";
  for (std::string line; std::getline(out, line);) {
    if (line.rfind('#', 0) == 0) continue;
    const size_t at = line.find(passes);
    if (at != std::string::npos) {
      const size_t digits = at + passes.size();
      size_t end = digits;
      while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
      s.passes += std::stoll(line.substr(digits, end - digits));
      line.erase(at, end - at);
    }
    s.lines.push_back(line);
  }
  return s;
}

class TraceDecodingTest : public StationTest {
 protected:
  void SetUp() override {
    StationTest::SetUp();
    FillTables();
    UseRegisterBlock(888);
    m().RotDelay = 1;
    m().HeightDelay = 2;
    m().FocusDelay = 0;
  }
};

TEST_F(TraceDecodingTest, ReadsTheRoutinesStepsLaserAndSegments) {
  StartCapture();
  LatchPhases();
  for (int i = 0; i < 3; ++i) StepAxis(1, 0);
  for (int i = 0; i < 2; ++i) StepAxis(2, 1);  // counts height down
  m().OutputBits = WithLaserLevel(m().OutputBits, true);
  LatchCycles(4);
  // A segment as the marking run paces it: the lead axis every step, focus every second, a
  // yield after each; the correction of focus and the record's yield end it.
  for (int i = 0; i < 4; ++i) {
    StepAxis(1, 1);
    if (i % 2 == 0) StepAxis(3, 0);
    YieldToEvents();
  }
  StepAxis(3, 1);
  YieldToEvents();
  // The next segment, led by focus.
  for (int i = 0; i < 2; ++i) {
    StepAxis(3, 0);
    YieldToEvents();
  }
  YieldToEvents();
  // A segment cut short by a stop: the laser off after the first yield, then the correction of
  // height and the record's yield.
  StepAxis(1, 0);
  StepAxis(2, 0);
  YieldToEvents();
  m().OutputBits = WithLaserLevel(m().OutputBits, false);
  LatchCycles(2);
  StepAxis(2, 0);
  YieldToEvents();
  StepAxis(2, 0);
  const std::vector<std::string> trace = TraceLines();

  const Summary s = Decode(Joined(trace));
  const std::vector<std::string> expected = {
      "height coils driven at phase 0 | at 0 0 0",
      "focus coils driven at phase 0 | at 0 0 0",
      "rot coils driven at phase 0 | at 0 0 0",
      "laser 0, vacuum on, lights on, camera view 0 | at 0 0 0",
      "move rot +3 | at 3 0 0",
      "move height -2 | at 3 -2 0",
      "laser 1 | at 3 -2 0",
      "segment lead rot: rot -4 height 0 focus +1 (+2 -1) | yields 5 | at -1 -2 1",
      "segment lead focus: rot 0 height 0 focus +2 | yields 3 | at -1 -2 3",
      "segment lead rot: rot +1 height +1 focus 0 | yields 1 | at 0 -1 3",
      "wait",  // the latch cycle's first wait
      "laser 0 | at 0 -1 3",
      "corrections height +1 | yields 1 | at 0 0 3",
      "move height +1 | at 0 1 3",
  };
  EXPECT_EQ(s.lines, expected);

  long long traced = 0;
  for (const std::string& line : trace)
    if (line.rfind("delay ", 0) == 0) traced += std::stoll(line.substr(6)) * 1000 + 1;
  EXPECT_EQ(s.passes, traced) << "every delay pass belongs to one line";
}

// Traces the routines cannot be asked for here: the output port of mode 0, the word write of a
// high base, what no latch pass explains.
TEST(TraceDecoding, LinesOutsideTheRegisterProtocol) {
  struct Case {
    const char* trace;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"outpor 769 3\noutpor 769 2\noutpor 769 66\nend\n",
       {"rot coils driven at phase 0 | at 0 0 0",
        "laser 0, vacuum on, lights on, camera view 0 | at 0 0 0", "move rot +1 | at 1 0 0",
        "laser 1 | at 1 0 0", "end | at 1 0 0"}},
      // A pattern two places on is no step; a word write carries the byte high.
      {"outw 40000 768\noutw 40000 1536\nout 40002 0\nsignal 15\n",
       {"rot coils driven at phase 0 | at 0 0 0",
        "laser 0, vacuum on, lights on, camera view 0 | at 0 0 0",
        "rot phase jumps from 0 to 2 | at 0 0 0", "writes outside a latch pass: 40002=0 | at 0 0 0",
        "signal 15 | at 0 0 0"}},
      // The operation lines bound the moves of each operation, two jogs in a row apart; a line
      // of another shape is an event as it stands.
      {"outpor 769 3\noperation start jog\noutpor 769 2\noperation end jog\n"
       "operation start jog\noutpor 769 6\noutpor 769 4\noperation end jog\noperation start\n",
       {"rot coils driven at phase 0 | at 0 0 0",
        "laser 0, vacuum on, lights on, camera view 0 | at 0 0 0",
        "operation jog begins | at 0 0 0", "move rot +1 | at 1 0 0",
        "operation jog ends | at 1 0 0", "operation jog begins | at 1 0 0",
        "move rot +2 | at 3 0 0", "operation jog ends | at 3 0 0", "operation start | at 3 0 0"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.trace).lines, c.lines) << c.trace;
}

}  // namespace
}  // namespace gm::test
