// A snapshot of what the panel shows and what the machine state holds, one line each:
//   control NAME visible=0|1 enabled=0|1 text="..." bg=R,G,B fg=R,G,B   (every control)
//   field NAME VALUE                                                     (every field)
//   monitor state=NAME [NAME...]       the console's banner, when the console is open
//   monitor place console=X,Y,W,H panel=X,Y,W,H   the two windows' frames on the screen
//                                      (without the console both lines are left out)
// Texts are quoted with \" and \\ escaped; values in label form, <empty> for an empty one.
// The layout of the window as it stands on the screen, one line each:
//   dpi X Y                                    the screen's logical resolution
//   client W H                                 the window's client area in pixels
//   title TEXT                                 the window's title
//   geometry NAME visible=0|1 X Y W H          every control, relative to the client area
#pragma once

#include <string>
#include <vector>

#include "panel/console_process.h"
#include "panel/marking_panel.h"

namespace gm {

// `console`: the console, or null when it is not open.
std::vector<std::string> SnapshotLines(const MarkingPanel& panel,
                                       const ConsoleProcess* console = nullptr);
// Appends the snapshot to `path`; false with `error` set when the file cannot be written.
bool AppendSnapshot(const MarkingPanel& panel, const std::string& path, std::string* error,
                    const ConsoleProcess* console = nullptr);
std::vector<std::string> GeometryLines(const MarkingPanel& panel);
bool AppendGeometry(const MarkingPanel& panel, const std::string& path, std::string* error);

}  // namespace gm
