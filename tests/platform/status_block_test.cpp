// The status block between a panel and a console: one block per folder, the console finds the
// panel while it lives, its STOP and click requests reach the panel once each, and a reader never
// takes a record that is being written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/guard.h"
#include "platform/status_block.h"
#include "support/process_globals.h"

namespace gm {
namespace {

namespace fs = std::filesystem;

class StatusBlockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetProcessGlobals();
    char pattern[] = "/tmp/girdlemark-block-XXXXXX";
    dir = ::mkdtemp(pattern);
    other = dir + "/other";
    fs::create_directories(other);
    // A block left by a killed panel of a folder that had these inodes before.
    for (const std::string& d : {dir, other}) ::shm_unlink(StatusBlockName(d).c_str());
  }
  void TearDown() override {
    for (const std::string& d : {dir, other}) ::shm_unlink(StatusBlockName(d).c_str());
    test::ResetProcessGlobals();
    fs::remove_all(dir);
  }
  std::string dir, other;
};

int g_stops = 0;

TEST_F(StatusBlockTest, AConsoleFindsThePanelOfItsFolderOnlyWhileItLives) {
  EXPECT_NE(StatusBlockName(dir), StatusBlockName(other));
  EXPECT_EQ(StatusBlockName(dir), StatusBlockName(dir + "/."));
  StatusBlockView console;
  EXPECT_FALSE(console.Attach(dir));  // no panel has made one
  std::string reason;
  ASSERT_TRUE(OpenStatusBlock(dir, &reason)) << reason;
  ASSERT_TRUE(console.Attach(dir));
  EXPECT_FALSE(StatusBlockView().Attach(other));
  EXPECT_EQ(console.LivePanel(), ::getpid());
  CloseStatusBlock();
  EXPECT_EQ(console.LivePanel(), 0);
  EXPECT_FALSE(StatusBlockView().Attach(dir));  // the clean close took the name away
}

// The guard maps the panel's block through the descriptor the panel keeps and leaves its word
// there for the panel it watched only; the next panel that takes the block over clears it.
TEST_F(StatusBlockTest, TheGuardsWordReachesTheBlockAndTheNextPanelClearsIt) {
  EXPECT_EQ(StatusBlockFd(), -1);
  std::string reason;
  ASSERT_TRUE(OpenStatusBlock(dir, &reason)) << reason;
  StatusBlock* guard_view = MapPanelStatusBlock(StatusBlockFd());
  ASSERT_NE(guard_view, nullptr);
  StatusBlockView console;
  ASSERT_TRUE(console.Attach(dir));
  StatusBlock& seen = *console.block();

  LeaveGuardWord(*guard_view, ::getpid() + 1, 1000);  // not this block's panel
  EXPECT_EQ(seen.guard_word.load(), 0u);
  LeaveGuardWord(*guard_view, ::getpid(), 1799999999123);
  EXPECT_EQ(seen.guard_word.load(), kGuardLatchedOff);
  EXPECT_EQ(seen.guard_latched_unix_ms.load(), 1799999999123);

  // The panel was killed: its mapping goes, the block stays; the next panel takes it over.
  ResetStatusBlock();
  ASSERT_TRUE(OpenStatusBlock(dir, &reason)) << reason;
  EXPECT_EQ(seen.guard_word.load(), 0u);
  EXPECT_EQ(seen.guard_latched_unix_ms.load(), 0);
  ::munmap(guard_view, sizeof(StatusBlock));

  // Nothing that is no block of this layout is mapped.
  EXPECT_EQ(MapPanelStatusBlock(-1), nullptr);
  const int not_a_block = ::open("/dev/null", O_RDWR);
  EXPECT_EQ(MapPanelStatusBlock(not_a_block), nullptr);
  ::close(not_a_block);
}

TEST_F(StatusBlockTest, StopAndClickRequestsReachThePanelOnceEach) {
  std::string reason;
  ASSERT_TRUE(OpenStatusBlock(dir, &reason)) << reason;
  g_stops = 0;
  SetConsoleStopActions({[] { ++g_stops; }, [] { g_stops += 100; }});
  StatusBlockView console;
  ASSERT_TRUE(console.Attach(dir));
  PollConsoleStop();
  EXPECT_EQ(g_stops, 0);
  console.AskStop();
  PollConsoleStop();
  PollConsoleStop();
  EXPECT_EQ(g_stops, 1);
  console.AskStop();
  PollConsoleStopAtYield();
  EXPECT_EQ(g_stops, 101);
  console.AskStop();
  DiscardConsoleStop();  // asked while the panel was idle
  PollConsoleStop();
  EXPECT_EQ(g_stops, 101);

  EXPECT_EQ(TakeClickRequest(), "");
  const uint32_t asked = console.AskClick("FrameButton");
  EXPECT_EQ(TakeClickRequest(), "FrameButton");
  EXPECT_EQ(TakeClickRequest(), "");
  EXPECT_EQ(console.block()->request_taken.load(), asked);
  console.AskClick(std::string(80, 'x'));  // cut to the slot
  EXPECT_EQ(TakeClickRequest(), std::string(kRequestNameChars - 1, 'x'));
}

TEST_F(StatusBlockTest, AReaderTakesNoRecordWhileItIsWritten) {
  std::string reason;
  ASSERT_TRUE(OpenStatusBlock(dir, &reason)) << reason;
  StatusBlockView console;
  ASSERT_TRUE(console.Attach(dir));
  StatusRecord read;
  {
    StatusWrite write;
    write.record().degree = 12.5;
    EXPECT_FALSE(ReadStatusRecord(*console.block(), &read, 3));
  }
  ASSERT_TRUE(ReadStatusRecord(*console.block(), &read, 3));
  EXPECT_EQ(read.degree, 12.5);
  // A panel started again on the folder starts the record afresh and asks nothing of the last.
  console.AskStop();
  console.AskClick("ResumeButton");
  ASSERT_TRUE(OpenStatusBlock(dir, &reason)) << reason;
  ASSERT_TRUE(ReadStatusRecord(*console.block(), &read, 3));
  EXPECT_EQ(read.degree, 0);
  EXPECT_EQ(TakeClickRequest(), "");
  g_stops = 0;
  SetConsoleStopActions({[] { ++g_stops; }, nullptr});
  PollConsoleStop();
  EXPECT_EQ(g_stops, 0);
}

}  // namespace
}  // namespace gm
