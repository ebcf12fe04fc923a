// The window's icon, drawn: a cut stone seen from the side with the laser beam on its girdle.
#include "panel/panel_icon.h"

#include <QPainter>
#include <QPixmap>
#include <QPolygon>

namespace gm {

QIcon PanelIcon() {
  QPixmap picture(32, 32);
  picture.fill(QColor(0, 0, 128));  // dark blue ground
  QPainter p(&picture);
  // The stone: crown above the girdle line, pavilion down to the culet.
  const QPolygon crown({QPoint(9, 10), QPoint(23, 10), QPoint(29, 16), QPoint(3, 16)});
  const QPolygon pavilion({QPoint(3, 16), QPoint(29, 16), QPoint(16, 29)});
  p.setPen(QColor(255, 255, 255));
  p.setBrush(QColor(0, 255, 255));  // cyan
  p.drawPolygon(crown);
  p.setBrush(QColor(0, 128, 128));  // dark cyan
  p.drawPolygon(pavilion);
  // The laser: a red beam from the top right onto the girdle, and the yellow spot it marks.
  p.setPen(QPen(QColor(255, 0, 0), 2));
  p.drawLine(QPoint(30, 1), QPoint(22, 15));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 0));
  p.drawEllipse(QPoint(22, 16), 2, 2);
  p.end();
  return QIcon(picture);
}

}  // namespace gm
