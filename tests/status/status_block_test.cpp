// The status block between a panel and a console: one block per folder, the console finds the
// panel while it lives, its STOP and click requests reach the panel once each, and a reader never
// takes a record that is being written. The block lies in a runtime folder of the test's own
// (GIRDLEMARK_RUNTIME_DIR), and the console takes no block that another user could have made.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "guard/guard.h"
#include "ports/realtime_check.h"
#include "status/status_block.h"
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
    runtime = dir + "/runtime";
    fs::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    ::setenv("GIRDLEMARK_RUNTIME_DIR", runtime.c_str(), 1);
    // This test program stands for the panel.
    ::setenv("GIRDLEMARK_PANEL_PROGRAM", "test_status", 1);
  }
  void TearDown() override {
    test::ResetProcessGlobals();
    ::unsetenv("GIRDLEMARK_RUNTIME_DIR");
    ::unsetenv("GIRDLEMARK_PANEL_PROGRAM");
    fs::remove_all(dir);
  }
  std::string dir, other, runtime;
};

int g_stops = 0;

TEST_F(StatusBlockTest, AConsoleFindsThePanelOfItsFolderOnlyWhileItLives) {
  EXPECT_NE(StatusBlockPath(dir), StatusBlockPath(other));
  EXPECT_EQ(StatusBlockPath(dir), StatusBlockPath(dir + "/."));
  EXPECT_EQ(StatusBlockPath(dir).rfind(runtime + "/girdlemark-", 0), 0u);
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
// there for the panel it watched only; the next panel's block starts without it.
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

  // The panel was killed: its mapping goes, the block stays; the next panel makes its block new,
  // so a console that attaches to it finds no word, while one still watching the old block keeps
  // what the guard said there.
  ResetStatusBlock();
  ASSERT_TRUE(OpenStatusBlock(dir, &reason)) << reason;
  StatusBlockView next_console;
  ASSERT_TRUE(next_console.Attach(dir));
  EXPECT_EQ(next_console.block()->guard_word.load(), 0u);
  EXPECT_EQ(next_console.block()->guard_latched_unix_ms.load(), 0);
  EXPECT_EQ(seen.guard_word.load(), kGuardLatchedOff);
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
  RealtimeCheck();
  EXPECT_EQ(g_stops, 0);
  console.AskStop();
  RealtimeCheck();
  RealtimeCheck();
  EXPECT_EQ(g_stops, 1);
  console.AskStop();
  RealtimeCheckAtYield(CheckAt::AfterEvents);
  EXPECT_EQ(g_stops, 101);
  console.AskStop();
  DiscardConsoleStop();  // asked while the panel was idle
  RealtimeCheck();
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
  // A panel started again on the folder makes a new block: the record starts afresh and asks
  // nothing of the last.
  console.AskStop();
  console.AskClick("ResumeButton");
  ASSERT_TRUE(OpenStatusBlock(dir, &reason)) << reason;
  ASSERT_TRUE(console.Attach(dir));
  ASSERT_TRUE(ReadStatusRecord(*console.block(), &read, 3));
  EXPECT_EQ(read.degree, 0);
  EXPECT_EQ(TakeClickRequest(), "");
  g_stops = 0;
  SetConsoleStopActions({[] { ++g_stops; }, nullptr});
  RealtimeCheck();
  EXPECT_EQ(g_stops, 0);
}

// What a console must not take for its panel's block: each case made where the block lies, after
// a panel of this folder published and closed (the header a planted copy would show).
TEST_F(StatusBlockTest, AConsoleTakesOnlyABlockOfItsOwnUserThatNoLinkLeadsTo) {
  std::string reason;
  ASSERT_TRUE(OpenStatusBlock(dir, &reason)) << reason;
  const std::string path = StatusBlockPath(dir);
  const std::string copy = dir + "/copy";
  ASSERT_TRUE(fs::copy_file(path, copy));
  CloseStatusBlock();
  struct Case {
    const char* name;
    void (*make)(const std::string& path, const std::string& copy);
    const char* refusal;  // a fragment
  };
  const Case cases[] = {
      {"another user's file",
       [](const std::string& p, const std::string& c) {
         fs::copy_file(c, p);
         ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
       },
       "belongs to user 65534"},
      {"a link to a block",
       [](const std::string& p, const std::string& c) { fs::create_symlink(c, p); },
       "is a symbolic link"},
      {"a named pipe", [](const std::string& p, const std::string&) { ::mkfifo(p.c_str(), 0600); },
       "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "another user's file" && ::geteuid() != 0) continue;  // no chown
    fs::remove(path);
    c.make(path, copy);
    StatusBlockView console;
    EXPECT_FALSE(console.Attach(dir));
    EXPECT_NE(console.refusal().find(c.refusal), std::string::npos) << console.refusal();
  }
  fs::remove(path);

  // A block whose panel id names a live process that is not a girdlemark (a killed panel's id
  // taken by another program): shown as no panel, and said.
  ASSERT_TRUE(OpenStatusBlock(dir, &reason)) << reason;
  ::unsetenv("GIRDLEMARK_PANEL_PROGRAM");
  StatusBlockView console;
  ASSERT_TRUE(console.Attach(dir));
  EXPECT_EQ(console.LivePanel(), 0);
  EXPECT_NE(console.refusal().find("which is not a girdlemark"), std::string::npos);
}

// The panel makes its block new, owner only, in place of whatever a killed panel left there; a
// runtime folder that others may write is no place for it.
TEST_F(StatusBlockTest, ThePanelMakesItsBlockNewAndOnlyInAFolderOfItsOwn) {
  const std::string path = StatusBlockPath(dir);
  const std::string target = dir + "/target";
  { std::ofstream(target) << "keep"; }
  fs::create_symlink(target, path);  // what stands there is removed, never followed
  std::string reason;
  ASSERT_TRUE(OpenStatusBlock(dir, &reason)) << reason;
  struct stat st;
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(static_cast<size_t>(st.st_size), sizeof(StatusBlock));
  EXPECT_EQ(fs::file_size(target), 4u);
  CloseStatusBlock();
  EXPECT_FALSE(fs::exists(path));

  test::ResetProcessGlobals();
  ::chmod(runtime.c_str(), 0777);
  EXPECT_FALSE(OpenStatusBlock(dir, &reason));
  EXPECT_NE(reason.find("may be written by other users"), std::string::npos) << reason;
  ::chmod(runtime.c_str(), 0700);
}

}  // namespace
}  // namespace gm
