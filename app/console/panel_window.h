// Where the panel's window stands on an X display, found by its process id, so that a console
// opened by hand stands where the panel's --console would put it.
#pragma once

#include <sys/types.h>

#include <QRect>

#include <optional>

// The frame (title bar and borders included) of the largest mapped window of process `pid`, in
// screen coordinates; none without an X display or such a window.
std::optional<QRect> PanelWindowFrame(pid_t pid);
