// The position marker: written and synced before the first step, removed at a clean close.
#include "platform/position_marker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/file_errors.h"
#include "platform/paths.h"

namespace gm {

namespace position_marker_detail {
bool armed = false;
}  // namespace position_marker_detail

namespace {

constexpr const char* kMarkerSuffix = ".moving";
constexpr const char kMarkerText[] =
    "An axis has left the position saved in the position file; the program removes this file "
    "when it closes cleanly.\r\n";

std::string g_marker;      // empty until start-up names it
bool g_inherited = false;  // found at start
bool g_homed = false;      // both switches found since

void SyncFolderOf(const std::string& path) {
  int fd = ::open(ParentFolder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

void Warn(const char* what, int error) {
  std::fprintf(stderr, "girdlemark: cannot %s %s: %s\n", what, g_marker.c_str(),
               std::strerror(error));
}

}  // namespace

std::string PositionMarkerPath(const std::string& position_file) {
  return position_file + kMarkerSuffix;
}

bool FindPositionMarker(const std::string& position_file) {
  g_marker = PositionMarkerPath(position_file);
  g_inherited = FileExists(g_marker);
  g_homed = false;
  return g_inherited;
}

void ArmPositionMarker() {
  position_marker_detail::armed = !g_marker.empty();
}

namespace position_marker_detail {

void WriteMarker() {
  armed = false;  // one attempt: a folder that takes no file now takes none at the next step
  // Made only as a new regular file: never through a link of its name, which another user may
  // have planted where it leads.
  int fd = ::open(g_marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    int error = errno;
    struct stat st;
    if (error == EEXIST && ::lstat(g_marker.c_str(), &st) == 0) {
      if (S_ISREG(st.st_mode)) return;  // there already
      std::fprintf(stderr, "girdlemark: cannot write %s: %s stands there, not a regular file\n",
                   g_marker.c_str(), FileKindName(st.st_mode));
      return;
    }
    Warn("write", error);
    return;
  }
  const char* data = kMarkerText;
  size_t left = sizeof kMarkerText - 1;
  int error = 0;
  while (left > 0) {
    ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    data += written;
    left -= static_cast<size_t>(written);
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  ::close(fd);
  if (error != 0) Warn("write", error);
  SyncFolderOf(g_marker);
}

}  // namespace position_marker_detail

void NotePositionHomed() {
  g_homed = true;
}

bool PositionUncertain() {
  return g_inherited && !g_homed;
}

void ClosePositionMarker() {
  if (g_marker.empty() || PositionUncertain()) return;
  if (::unlink(g_marker.c_str()) != 0) {
    if (errno != ENOENT) Warn("remove", errno);
    return;
  }
  SyncFolderOf(g_marker);
}

void ResetPositionMarker() {
  g_marker.clear();
  g_inherited = false;
  g_homed = false;
  position_marker_detail::armed = false;
}

}  // namespace gm
