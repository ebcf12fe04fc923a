// The position marker: written and synced before the first step, removed at a clean close.
#include "ports/position_marker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/file_errors.h"
#include "files/paths.h"

namespace gm {

namespace position_marker_detail {
bool armed = false;
}  // namespace position_marker_detail

namespace {

constexpr const char* kMarkerSuffix = ".moving";
constexpr const char kMarkerText[] =
    "An axis has left the position saved in the position file; the program removes this file "
    "when it closes cleanly.\r\n";

// What the process knows of the marker and of the saved position, in one record, so that a reset
// cannot leave a field of it behind.
struct MarkerRecord {
  std::string path;        // empty until start-up names it
  bool inherited = false;  // found at start
  bool homed = false;      // both switches found since
  bool accepted = false;   // the operator vouches for the saved position
  bool unknown = false;    // the position file gave no position at start
  bool lost = false;       // a homing failed to find a switch since
};
MarkerRecord g_record;

void SyncFolderOf(const std::string& path) {
  int fd = ::open(ParentFolder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

void Warn(const char* what, int error) {
  std::fprintf(stderr, "girdlemark: cannot %s %s: %s\n", what, g_record.path.c_str(),
               std::strerror(error));
}

// Writes the marker's text to `path`, made as a new regular file (never through a link), and
// syncs it: 0, or the errno of what failed.
int WriteSynced(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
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
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

}  // namespace

std::string PositionMarkerPath(const std::string& position_file) {
  return position_file + kMarkerSuffix;
}

bool FindPositionMarker(const std::string& position_file) {
  g_record.path = PositionMarkerPath(position_file);
  g_record.inherited = FileExists(g_record.path);
  g_record.homed = false;
  return g_record.inherited;
}

const char* const kPositionUnprotected =
    "the position cannot be protected and will be lost if the program ends abnormally";

std::string ArmPositionMarker() {
  position_marker_detail::armed = !g_record.path.empty();
  struct stat st;
  // Whatever stands there already (a marker, or something planted) is judged at the first step.
  if (g_record.path.empty() || ::lstat(g_record.path.c_str(), &st) == 0) return {};
  // A folder that is read-only or full is found now, before anything moves, not at the first
  // step of an operation. The probe has a name of its own: a reader that looks for the marker
  // (a test, the next start after a kill in between) must never take the probe for it.
  const std::string probe = ParentFolder(g_record.path) + "/.girdlemark-probe";
  if (::lstat(probe.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
    ::unlink(
        probe.c_str());  // a probe a killed panel left, or a name planted there (never followed)
  const int error = WriteSynced(probe);
  if (error != EEXIST) ::unlink(probe.c_str());  // only what this made
  return error == 0 ? std::string() : std::strerror(error);
}

namespace position_marker_detail {

void WriteMarker() {
  armed = false;  // one attempt: a folder that takes no file now takes none at the next step
  // Made only as a new regular file: never through a link of its name, which another user may
  // have planted where it leads.
  struct stat st;
  if (::lstat(g_record.path.c_str(), &st) == 0) {
    if (S_ISREG(st.st_mode)) return;  // there already
    std::fprintf(stderr, "girdlemark: cannot write %s: %s stands there, not a regular file: %s\n",
                 g_record.path.c_str(), FileKindName(st.st_mode), kPositionUnprotected);
    return;
  }
  const int error = WriteSynced(g_record.path);
  if (error != 0) {
    // A marker that is there, even half written, still tells the next start.
    if (FileExists(g_record.path))
      Warn("write", error);
    else
      std::fprintf(stderr, "girdlemark: cannot write the position marker %s (%s): %s\n",
                   g_record.path.c_str(), std::strerror(error), kPositionUnprotected);
    return;
  }
  SyncFolderOf(g_record.path);
}

}  // namespace position_marker_detail

void NotePositionHomed() {
  g_record.homed = true;
  g_record.lost = false;
}

void NotePositionLost() {
  g_record.lost = true;
}

void AcceptSavedPosition(bool accept) {
  g_record.accepted = accept;
}

void NotePositionUnknown(bool unknown) {
  g_record.unknown = unknown;
}

bool PositionUnknown() {
  return g_record.unknown && !g_record.homed;
}

bool PositionUncertain() {
  return (g_record.inherited && !g_record.homed && !g_record.accepted) || PositionUnknown() ||
         g_record.lost;
}

void ClosePositionMarker() {
  if (g_record.path.empty()) return;
  if (PositionUnknown()) {
    // The position file now saved holds the defaults, not a position: the marker tells the next
    // start so.
    struct stat st;
    if (::lstat(g_record.path.c_str(), &st) != 0 && WriteSynced(g_record.path) == 0)
      SyncFolderOf(g_record.path);
    return;
  }
  if (PositionUncertain()) return;
  if (::unlink(g_record.path.c_str()) != 0) {
    if (errno != ENOENT) Warn("remove", errno);
    return;
  }
  SyncFolderOf(g_record.path);
}

void ResetPositionMarker() {
  g_record = {};
  position_marker_detail::armed = false;
}

}  // namespace gm
