// Output whose loss is said: the status line names a cut file once, at its next caption, and a
// file that cannot grow keeps whole lines and ends with the cut line.
#include "ports/line_output.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <string>

#include "support/station_fixture.h"
#include "toolkit/controls.h"
#include "toolkit/toolkit.h"

namespace gm::test {
namespace {

using LineOutputTest = StationTest;

TEST_F(LineOutputTest, TheNextCaptionOfTheStatusLineNamesTheCutFile) {
  {
    LineOutput trace("the trace", "/dev/full", "end");
    trace.Write("out 888 5\n");
    trace.Close();  // the write fails only here, at the flush
    EXPECT_TRUE(trace.cut());
  }
  EXPECT_TRUE(OutputLost());
  SetCaption(ControlId::Label1, "12.5");  // not the status line
  EXPECT_EQ(Caption(ControlId::Label1), "12.5");
  SetCaption(ControlId::Label7, "Motor Parked");
  EXPECT_EQ(Caption(ControlId::Label7), "Motor Parked - the trace is cut: No space left on device");
  SetCaption(ControlId::Label7, "Homing Done");  // said once
  EXPECT_EQ(Caption(ControlId::Label7), "Homing Done");

  LineOutput marks("the marks file", "/dev/full");
  marks.Close();
  EXPECT_FALSE(marks.cut());  // nothing to write, nothing lost
  LineOutput second("the marks file", "/dev/full");
  second.Write("1 2 3\n");
  second.Close();
  SetCaption(ControlId::Label7, "");  // an emptied status line shows the report alone
  EXPECT_EQ(Caption(ControlId::Label7), "the marks file is cut: No space left on device");
}

// The size limit of the process: SIGXFSZ ignored, so a write beyond it fails with EFBIG.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = SIG_DFL;
};

TEST_F(LineOutputTest, AFileThatCannotGrowEndsWithTheCutLineAfterWholeLines) {
  const std::string cut = "cut: write failed: File too large\n";
  const std::string path = scratch + "/trace.txt";
  struct Case {
    size_t limit;
    std::string expected;
  };
  // Lines of 10 bytes and a cut line of 34: the limit falls in the middle of the 7th line (64:
  // three whole lines and the cut line fill it) or right after the 6th (60: two lines, room to
  // spare); no limit reached (200): the closing line; no room for a whole cut line (20).
  const std::string six = "out 888 1\nout 888 2\nout 888 3\nout 888 4\nout 888 5\nout 888 6\n";
  for (const Case& c : {Case{64, six.substr(0, 30) + cut}, Case{60, six.substr(0, 20) + cut},
                        Case{200, six + "out 888 7\nout 888 8\nout 888 9\n" + "end\n"},
                        Case{20, cut.substr(0, 20)}}) {
    {
      LineOutput trace("the trace", path, "end");
      FileSizeLimit limit(c.limit);
      for (int i = 1; i <= 9; ++i) trace.Write("out 888 " + std::to_string(i) + "\n");
      trace.Close();
    }
    EXPECT_EQ(ReadFile(path), c.expected) << "limit " << c.limit;
  }
}

}  // namespace
}  // namespace gm::test
