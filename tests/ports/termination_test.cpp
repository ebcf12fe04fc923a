// The termination signals on their own: recorded by the handler, noticed at the next poll (the
// laser held off, the operations asked to stop), a second one ending at once, a third taking the
// default action; and the files being written when the signal came.
#include "ports/termination.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "files/replace_file.h"
#include "files/runtime_error.h"
#include "ports/ports.h"
#include "support/station_fixture.h"

namespace gm::test {
namespace {

class TerminationTest : public StationTest {
 protected:
  void SetUp() override {
    StationTest::SetUp();
    InstallTerminationHandlers();
    SetTerminationActions({[this] { ++stops; }, [this](int status) { ends.push_back(status); }});
  }
  static bool Woken() {
    struct pollfd fd = {TerminationWakeFd(), POLLIN, 0};
    return ::poll(&fd, 1, 0) == 1;
  }

  int stops = 0;
  std::vector<int> ends;
};

struct SignalPair {
  int first, second;
};

TEST_F(TerminationTest, NoticedAtTheNextPollAndASecondSignalEndsAtOnce) {
  const SignalPair pairs[] = {
      {SIGTERM, SIGINT}, {SIGINT, SIGTERM}, {SIGHUP, SIGQUIT}, {SIGQUIT, SIGHUP}};
  for (const SignalPair& p : pairs) {
    SCOPED_TRACE(SignalName(p.first));
    ResetTermination();
    InstallTerminationHandlers();
    SetTerminationActions({[this] { ++stops; }, [this](int status) { ends.push_back(status); }});
    InstallPortBackend(station);
    stops = 0;
    ends.clear();
    StartCapture();

    std::raise(p.first);
    // The handler only recorded it and woke the event loop.
    EXPECT_TRUE(Woken());
    EXPECT_FALSE(TerminationNoticed());
    EXPECT_FALSE(LaserHeldOff());
    EXPECT_EQ(stops, 0);

    PollTermination();
    EXPECT_EQ(TerminationSignal(), p.first);
    EXPECT_TRUE(LaserHeldOff());
    EXPECT_EQ(stops, 1);
    PollTermination();  // nothing new
    EXPECT_EQ(stops, 1);
    AskStopAfterTermination();  // asked again at every yield
    EXPECT_EQ(stops, 2);
    DrainTerminationWake();
    EXPECT_FALSE(Woken());

    std::raise(p.second);
    EXPECT_TRUE(ends.empty());
    PollTermination();
    EXPECT_EQ(ends, std::vector<int>{128 + p.second});
    EXPECT_EQ(TerminationSignal(), p.first);  // the first one stays the one that ended it
    EXPECT_EQ(TraceLines(), (std::vector<std::string>{"signal " + std::to_string(p.first),
                                                      "signal " + std::to_string(p.second)}));
  }
}

TEST(TerminationDeathTest, AThirdSignalTakesTheDefaultAction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        InstallTerminationHandlers();
        std::raise(SIGTERM);
        std::raise(SIGTERM);
        std::raise(SIGINT);  // never polled: the handler is gone after the second
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGINT), "");
}

TEST_F(TerminationTest, AFileBegunBeforeTheSignalKeepsTheOldOneAndLeavesNoTemporary) {
  const std::string target = WriteFile("abc.txt", "old\r\n");
  const std::string temporary = target + ".next";
  {
    ReplacementFile file(target);
    file.Write("new 1\r\n");
    EXPECT_TRUE(std::filesystem::exists(temporary));
    std::raise(SIGTERM);
    file.Write("new 2\r\n");  // notices the signal: the file is interrupted
    EXPECT_TRUE(file.failed());
    try {
      file.Commit();
      ADD_FAILURE() << "committed";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.subject(), target);
      EXPECT_NE(e.Report().find("Interrupted"), std::string::npos) << e.Report();
    }
  }
  EXPECT_EQ(ReadFile(target), "old\r\n");
  EXPECT_FALSE(std::filesystem::exists(temporary));

  // Begun after the signal (the position file of the close), a file is written whole.
  ReplaceFileWith(target, "after\r\n");
  EXPECT_EQ(ReadFile(target), "after\r\n");
}

TEST_F(TerminationTest, WhileClosingAFileBegunBeforeTheSignalIsFinished) {
  const std::string target = WriteFile("last.txt", " 1 2 3 \r\n");
  NoteProgramClosing();
  ReplacementFile file(target);
  file.Write(" 4 5 6 \r\n");
  std::raise(SIGINT);
  PollTermination();
  file.Commit();
  EXPECT_EQ(ReadFile(target), " 4 5 6 \r\n");
}

}  // namespace
}  // namespace gm::test
