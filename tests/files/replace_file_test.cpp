// The whole-file writer: links kept and the file at their end replaced, failures that leave the
// old file as it was and no new file beside it, and the new files removed on the way out.
#include "files/replace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "files/runtime_error.h"
#include "support/file_faults.h"
#include "support/station_fixture.h"

namespace gm::test {
namespace {

namespace fs = std::filesystem;

using ReplaceFileTest = StationTest;

TEST_F(ReplaceFileTest, LinksStayAndTheFileAtTheirEndIsReplaced) {
  // home/last.txt -> ../store/current -> real.txt, both relative to the link's own folder.
  WriteFile("store/real.txt", "old");
  fs::create_directories(scratch + "/home");
  fs::create_symlink("../store/current", scratch + "/home/last.txt");
  fs::create_symlink("real.txt", scratch + "/store/current");
  ReplaceFileWith(scratch + "/home/last.txt", "new");
  EXPECT_EQ(fs::read_symlink(scratch + "/home/last.txt"), "../store/current");
  EXPECT_EQ(fs::read_symlink(scratch + "/store/current"), "real.txt");
  EXPECT_EQ(ReadFile(scratch + "/store/real.txt"), "new");
  EXPECT_EQ(FolderNames(scratch + "/store"), (std::vector<std::string>{"current", "real.txt"}));

  // A link to a file not yet there: the file is made where the link points.
  fs::create_symlink(scratch + "/store/later.txt", scratch + "/home/later.txt");
  ReplaceFileWith(scratch + "/home/later.txt", "first");
  EXPECT_TRUE(fs::is_symlink(scratch + "/home/later.txt"));
  EXPECT_EQ(ReadFile(scratch + "/store/later.txt"), "first");
}

// The program may run as root in a folder another user may write: a link is followed only when
// no other user can have planted it. "Another user" is nobody (65534) when the test runs as root
// (the link or file is given to nobody); otherwise the test's own files count as another's by
// taking the program to run as a different user.
class LinkRuleTest : public ReplaceFileTest {
 protected:
  void TearDown() override {
    OverrideProgramUserForLinks(-1);
    ReplaceFileTest::TearDown();
  }
  // Makes `path` (not followed) another user's.
  void GiveAway(const std::string& path) {
    if (::geteuid() == 0) {
      ASSERT_EQ(::lchown(path.c_str(), 65534, 65534), 0);
      other_ = 65534;
    } else {
      other_ = ::geteuid();
      OverrideProgramUserForLinks(::geteuid() + 1);
    }
  }
  uid_t other_ = 0;
};

TEST_F(LinkRuleTest, LinksAnotherUserCouldHavePlantedAreNotFollowed) {
  enum class Planted { LinkOfAnother, FolderOthersWrite, TargetOfAnother };
  for (Planted planted :
       {Planted::LinkOfAnother, Planted::FolderOthersWrite, Planted::TargetOfAnother}) {
    SCOPED_TRACE(static_cast<int>(planted));
    OverrideProgramUserForLinks(-1);
    fs::remove_all(scratch + "/home");
    fs::remove_all(scratch + "/outside");
    const std::string home = scratch + "/home";
    const std::string outside = WriteFile("outside/passwd", "root:x:0:0");
    WriteFile("outside/passwd.new", "half");
    fs::create_directories(home);
    ::chmod(home.c_str(), 0755);
    const std::string link = home + "/abc.txt";
    fs::create_symlink(outside, link);
    std::string reason;
    switch (planted) {
      case Planted::LinkOfAnother:
        GiveAway(link);
        reason = "it belongs to user " + std::to_string(other_);
        break;
      case Planted::FolderOthersWrite:
        ::chmod(home.c_str(), 0777);
        reason = "it lies in " + home + ", which other users may write";
        break;
      case Planted::TargetOfAnother:
        if (::geteuid() != 0) {
          // Only root can give one file away while the link stays the test's own.
          std::cerr << "skipped: a file of another user at a link's end needs root to chown\n";
          continue;
        }
        GiveAway(outside);
        reason = "it leads to " + outside + ", which belongs to user " + std::to_string(other_);
        break;
    }
    try {
      ReplaceFileWith(link, "new");
      ADD_FAILURE() << "written";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.Report(), "Run-time error '75': Path/File access error: " + link +
                                " (symbolic link not followed: " + reason + ")");
    }
    EXPECT_EQ(ReadFile(outside), "root:x:0:0");
    EXPECT_EQ(FolderNames(scratch + "/outside"),
              (std::vector<std::string>{"passwd", "passwd.new"}));
    EXPECT_TRUE(fs::is_symlink(link));
  }
  // The same link, the program's own in a folder only it writes, to the program's own file, is
  // followed.
  OverrideProgramUserForLinks(-1);
  fs::remove(scratch + "/outside/passwd");
  WriteFile("outside/passwd", "root:x:0:0");
  ::chmod((scratch + "/home").c_str(), 0755);
  ReplaceFileWith(scratch + "/home/abc.txt", "new");
  EXPECT_EQ(ReadFile(scratch + "/outside/passwd"), "new");
}

TEST_F(LinkRuleTest, OnlyTheWritersOwnHalfMadeFileIsRemovedAndNeverThroughALink) {
  const std::string target = WriteFile("home/last.txt", "old");
  WriteFile("outside/shadow", "secret");
  WriteFile("home/last.txt.new", "another program's");
  WriteFile("home/last.txt.part", "another program's");
  fs::create_symlink(scratch + "/outside/shadow", scratch + "/home/last.txt.next");
  ReplaceFileWith(target, "new");
  EXPECT_EQ(ReadFile(target), "new");
  EXPECT_EQ(ReadFile(scratch + "/outside/shadow"), "secret");
  EXPECT_EQ(FolderNames(scratch + "/home"),
            (std::vector<std::string>{"last.txt", "last.txt.new", "last.txt.part"}));
}

TEST_F(LinkRuleTest, AGivenModeIsTheNewFilesWhateverTheOldOnes) {
  const std::string target = WriteFile("kept.txt", "old");
  ::chmod(target.c_str(), 0644);
  ReplaceFileWith(target, "new", 0600);
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

struct FailureCase {
  const char* name;
  mode_t folder_mode, file_mode;
  bool as_nobody;          // else as the test's own user
  size_t file_size_limit;  // 0: none
  const char* reason;
};

const FailureCase kFailures[] = {
    {"folder not writable", 0755, 0666, true, 0, "Permission denied"},
    {"file not writable", 0777, 0444, true, 0, "Permission denied"},
    {"write error", 0755, 0644, false, 1000, "File too large"},
};

TEST_F(ReplaceFileTest, FailedWriteKeepsTheOldFileAndLeavesNoNewOne) {
  ::chmod(scratch.c_str(), 0755);  // another user may pass through the scratch folder
  for (const FailureCase& c : kFailures) {
    SCOPED_TRACE(c.name);
    const std::string folder = scratch + "/" + c.name;
    const std::string target = WriteFile(folder + "/target.txt", "the good file");
    ::chmod(folder.c_str(), c.folder_mode);
    ::chmod(target.c_str(), c.file_mode);
    {
      std::optional<AsUnprivilegedUser> user;
      if (c.as_nobody) user.emplace();
      ASSERT_TRUE(!user || user->unprivileged()) << "cannot give up root";
      std::optional<FileSizeLimit> limit;
      if (c.file_size_limit) limit.emplace(c.file_size_limit);
      try {
        ReplacementFile file(target);
        file.Write(std::string(600, 'a'));
        file.Write(std::string(600, 'b'));
        file.Commit();
        ADD_FAILURE() << "no error";
      } catch (const RuntimeError& e) {
        EXPECT_EQ(e.code(), ErrorCode::PathFileAccessError);
        EXPECT_EQ(e.subject(), target);
        EXPECT_EQ(e.detail(), c.reason);
      }
    }
    EXPECT_EQ(ReadFile(target), "the good file");
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"target.txt"});
  }
}

TEST_F(ReplaceFileTest, FilesBeingWrittenAreRemovedOnTheWayOut) {
  const std::string first = WriteFile("first.txt", "first");
  ReplacementFile one(first);
  ReplacementFile two(scratch + "/second.txt");
  one.Write("half of it");
  two.Write("half of it");
  two.Finish();  // made, not yet in place
  RemoveFilesBeingWritten();
  EXPECT_EQ(FolderNames(scratch), (std::vector<std::string>{"drive_c", "first.txt"}));
  // What was removed never takes a file's place.
  EXPECT_THROW(two.Commit(), RuntimeError);
  EXPECT_EQ(ReadFile(first), "first");
  EXPECT_EQ(FolderNames(scratch), (std::vector<std::string>{"drive_c", "first.txt"}));
}

}  // namespace
}  // namespace gm::test
