// Where the console's window stands beside the panel's, and where the panel goes to leave it the
// room: pure rectangle arithmetic, shared by the panel (which starts the console) and the console.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace gm {

// The console's smallest window: small enough to stand beside the panel on a screen of 1024 x 768.
constexpr int kConsoleMinimumWidth = 580, kConsoleMinimumHeight = 700;

// Where the console's window stands next to a panel at `panel` (its frame) on a screen whose free
// area is `screen`: to the panel's right, else below, left or above it, the first side where
// `minimum` fits, the window as large as `preferred` allows there. With no such side, the side
// with the most room. Returns the frame's place and size.
QRect PlaceConsoleBeside(const QRect& panel, const QRect& screen, const QSize& preferred,
                         const QSize& minimum);
// Where the panel (its frame `panel`) goes so that a console of `minimum` fits beside it: where
// it stands when one side has the room, else against the screen's right edge (its top kept).
QPoint PanelPlaceForConsole(const QRect& panel, const QRect& screen, const QSize& minimum);

}  // namespace gm
