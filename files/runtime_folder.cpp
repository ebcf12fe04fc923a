// The program's own runtime folder, and whether a process is a girdlemark.
#include "files/runtime_folder.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace gm {

namespace {

constexpr const char* kRootFolder = "/run/girdlemark";

// Empty when `folder` is a real folder of this user's that no one else may write, else why not.
std::string Unfit(const std::string& folder) {
  struct stat st;
  if (::lstat(folder.c_str(), &st) != 0) return folder + ": " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return folder + " is not a folder";
  if (st.st_uid != ::geteuid())
    return folder + " belongs to user " + std::to_string(st.st_uid) + ", not to user " +
           std::to_string(::geteuid());
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return folder + " may be written by other users";
  return {};
}

}  // namespace

std::string RuntimeFolder(std::string* why) {
  why->clear();
  const char* chosen = std::getenv("GIRDLEMARK_RUNTIME_DIR");
  if (chosen && *chosen) {
    *why = Unfit(chosen);
    return why->empty() ? std::string(chosen) : std::string();
  }
  if (::geteuid() == 0) {
    // mkdir makes it exactly 0755 whatever the umask takes away later: the mode is set again.
    if (::mkdir(kRootFolder, 0755) == 0) ::chmod(kRootFolder, 0755);
    *why = Unfit(kRootFolder);
    if (why->empty()) return kRootFolder;
    struct stat st;
    // A /run/girdlemark that stands there and is not fit is said; no /run (a small machine) is
    // not, and the runtime folder serves.
    if (::lstat(kRootFolder, &st) == 0) return {};
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) {
    if (why->empty()) *why = "XDG_RUNTIME_DIR is not set";
    return {};
  }
  *why = Unfit(runtime);
  return why->empty() ? std::string(runtime) : std::string();
}

bool IsGirdlemarkProcess(long pid) {
  if (pid <= 0) return false;
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  char target[PATH_MAX];
  const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
  if (length <= 0) return false;
  std::string path(target, static_cast<size_t>(length));
  // A program file replaced while it runs (a new build) is named "... (deleted)".
  const std::string deleted = " (deleted)";
  if (path.size() > deleted.size() &&
      path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
    path.resize(path.size() - deleted.size());
  const std::string::size_type slash = path.rfind('/');
  return path.substr(slash == std::string::npos ? 0 : slash + 1) == "girdlemark";
}

}  // namespace gm
