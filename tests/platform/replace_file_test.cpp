// The whole-file writer: links kept and the file at their end replaced, failures that leave the
// old file as it was and no new file beside it, and the new files removed on the way out.
#include "platform/replace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime_error.h"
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
