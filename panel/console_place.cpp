// Where the console's window and the panel's stand on a screen: rectangles only.
#include "panel/console_place.h"

#include <algorithm>
#include <array>

namespace gm {

// Asks for the minimum as the preferred size too, so the trial rectangle has exactly that size.
// The trial is tested again because PlaceConsoleBeside returns a rectangle even when no side has
// the room, and that one may cover the panel or leave the screen.
QPoint PanelPlaceForConsole(const QRect& panel, const QRect& screen, const QSize& minimum) {
  const QRect beside = PlaceConsoleBeside(panel, screen, minimum, minimum);
  if (!beside.intersects(panel) && screen.contains(beside)) return panel.topLeft();
  // QRect::right() is left + width - 1, hence the + 1: on a screen 1920 wide from x = 0, a panel
  // 400 wide goes to 1919 + 1 - 400 = 1520.
  return {screen.right() + 1 - panel.width(),
          std::clamp(panel.top(), screen.top(),
                     std::max(screen.top(), screen.bottom() + 1 - panel.height()))};
}

QRect PlaceConsoleBeside(const QRect& panel, const QRect& screen, const QSize& preferred,
                         const QSize& minimum) {
  constexpr int kGap = 8;
  // The free room on each side of the panel, within the screen.
  const QRect right(QPoint(panel.right() + 1 + kGap, screen.top()), screen.bottomRight());
  const QRect below(QPoint(screen.left(), panel.bottom() + 1 + kGap), screen.bottomRight());
  const QRect left(screen.topLeft(), QPoint(panel.left() - 1 - kGap, screen.bottom()));
  const QRect above(screen.topLeft(), QPoint(screen.right(), panel.top() - 1 - kGap));
  const std::array<QRect, 4> sides{right, below, left, above};
  auto fits = [&](const QRect& r) {
    return r.width() >= minimum.width() && r.height() >= minimum.height();
  };
  const QRect* chosen = nullptr;
  for (const QRect& r : sides)
    if (fits(r)) {
      chosen = &r;
      break;
    }
  // Negative extents count as 0, or two of them would multiply to a positive area. On a tie the
  // earlier side stays.
  if (!chosen) {
    chosen = &sides[0];
    for (const QRect& r : sides)
      if (std::max(r.width(), 0) * std::max(r.height(), 0) >
          std::max(chosen->width(), 0) * std::max(chosen->height(), 0))
        chosen = &r;
  }
  const QRect& r = *chosen;
  // The inner max keeps clamp's upper bound from falling below its lower one; in a side that is
  // too small the window takes the minimum and overruns it.
  QSize size(
      std::clamp(preferred.width(), minimum.width(), std::max(r.width(), minimum.width())),
      std::clamp(preferred.height(), minimum.height(), std::max(r.height(), minimum.height())));
  // Next to the panel: level with its top (or its left edge), and on the screen.
  QPoint at;
  if (chosen == &sides[0]) at = {r.left(), panel.top()};
  if (chosen == &sides[1]) at = {panel.left(), r.top()};
  if (chosen == &sides[2]) at = {r.right() + 1 - size.width(), panel.top()};
  if (chosen == &sides[3]) at = {panel.left(), r.bottom() + 1 - size.height()};
  at.setX(std::clamp(at.x(), r.left(), std::max(r.left(), r.right() + 1 - size.width())));
  // A panel top at 200 with 768 rows of room from 0 and a window 700 high gives 68.
  at.setY(std::clamp(at.y(), r.top(), std::max(r.top(), r.bottom() + 1 - size.height())));
  return QRect(at, size);
}

}  // namespace gm
