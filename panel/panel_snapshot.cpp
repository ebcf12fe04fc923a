// Snapshots of the panel and the machine state.
#include "panel/panel_snapshot.h"

#include <QPoint>
#include <QRect>
#include <QWidget>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/machine_state.h"
#include "files/replace_file.h"
#include "files/runtime_error.h"

namespace gm {

namespace {

// Writes the state of the window, the machine fields and the console as text lines and appends
// them to a file. SnapshotLines and GeometryLines only collect lines from the live objects;
// AppendLines does all the file work for both. The lines are complete before the file is opened,
// and a failure comes back as false with a message.
std::string Quoted(const std::string& text) {
  std::string q = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') q += '\\';
    q += c;
  }
  return q + "\"";
}

std::string RgbText(Rgb c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

}  // namespace

std::vector<std::string> SnapshotLines(const MarkingPanel& panel, const ConsoleProcess* console) {
  std::vector<std::string> lines;
  // Design order, so successive snapshots list the controls in the same sequence and can be
  // compared line by line.
  for (const ControlDesign& d : PanelDesign()) {
    lines.push_back(
        std::string("control ") + d.name + " visible=" + (panel.ControlVisible(d.id) ? "1" : "0") +
        " enabled=" + (panel.ControlEnabled(d.id) ? "1" : "0") +
        " text=" + Quoted(panel.Caption(d.id)) + " bg=" + RgbText(panel.BackColor(d.id)) +
        " fg=" + RgbText(panel.ForeColor(d.id)));
  }
  ForEachField([&](const std::string& name, const Loose& value) {
    // An empty value is never asked for its label text; a value whose label text is blank ends up
    // as <empty> too.
    std::string shown = value.IsEmpty() ? std::string() : value.LabelText();
    lines.push_back("field " + name + " " + (shown.empty() ? std::string("<empty>") : shown));
  });
  if (console) {
    lines.push_back("monitor state=" + console->StateLine());
    auto frame = [](const QRect& r) {
      return std::to_string(r.x()) + "," + std::to_string(r.y()) + "," + std::to_string(r.width()) +
             "," + std::to_string(r.height());
    };
    lines.push_back("monitor place console=" + frame(console->frame()) +
                    " panel=" + frame(panel.frameGeometry()));
  }
  return lines;
}

std::vector<std::string> GeometryLines(const MarkingPanel& panel) {
  std::vector<std::string> lines;
  lines.push_back("dpi " + std::to_string(panel.logicalDpiX()) + " " +
                  std::to_string(panel.logicalDpiY()));
  lines.push_back("client " + std::to_string(panel.width()) + " " + std::to_string(panel.height()));
  lines.push_back("title " + panel.windowTitle().toStdString());
  for (const ControlDesign& d : PanelDesign()) {
    const QWidget* widget = panel.Control(d.id);
    // The control's corner is mapped through its containers, so a button at 10,20 in a frame at
    // 100,50 is listed at 110,70. The visibility here is the effective one, 0 for all controls
    // while the window is hidden, unlike the control's own state in SnapshotLines.
    QPoint at = widget->mapTo(&panel, QPoint(0, 0));
    lines.push_back(std::string("geometry ") + d.name +
                    " visible=" + (widget->isVisible() ? "1" : "0") + " " + std::to_string(at.x()) +
                    " " + std::to_string(at.y()) + " " + std::to_string(widget->width()) + " " +
                    std::to_string(widget->height()));
  }
  return lines;
}

namespace {
bool AppendLines(const std::vector<std::string>& lines, const std::string& path,
                 std::string* error) {
  // The panel may run as root: a link is followed only by the rule of the files it replaces, the
  // file it gives is opened without following one, and only a regular file is appended to.
  std::string end;
  try {
    end = TrustedEndOfLinks(path);
  } catch (const RuntimeError& e) {
    *error = e.detail();
    return false;
  }
  // O_NONBLOCK keeps the open from hanging on a pipe without a reader. A new file gets mode 0666
  // less the umask.
  const int fd = ::open(end.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  struct stat st;
  // The check is made on the open descriptor, so it holds for the very file that will be written.
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = fd < 0 ? std::strerror(errno) : "not a regular file";
    if (fd >= 0) ::close(fd);
    return false;
  }
  // On success the stream owns the descriptor and fclose closes both; until then each failing path
  // closes it itself.
  std::FILE* file = ::fdopen(fd, "a");
  if (!file) {
    *error = std::strerror(errno);
    ::close(fd);
    return false;
  }
  for (const std::string& line : lines) {
    std::fputs(line.c_str(), file);
    std::fputc('\n', file);
  }
  bool written = std::ferror(file) == 0;
  // Lines may sit in the stream's buffer until now, so a full disk can first show up here. ferror
  // has to be read before, as the stream is gone afterwards.
  if (std::fclose(file) != 0) written = false;
  if (!written) *error = std::strerror(errno);
  return written;
}
}  // namespace

bool AppendSnapshot(const MarkingPanel& panel, const std::string& path, std::string* error,
                    const ConsoleProcess* console) {
  return AppendLines(SnapshotLines(panel, console), path, error);
}

bool AppendGeometry(const MarkingPanel& panel, const std::string& path, std::string* error) {
  return AppendLines(GeometryLines(panel), path, error);
}

}  // namespace gm
