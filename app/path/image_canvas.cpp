// PNG output of the preview through QImage and QPainter.
#include "image_canvas.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPen>
#include <QString>

#include "files/replace_file.h"
#include "files/runtime_error.h"
#include "pathdata/file_checks.h"

namespace gm::path_tool {

namespace {
// Draws the preview into an off-screen QImage through one QPainter and writes it out as a PNG. The
// constructor opens the painter and sets its scale, so the drawing methods work in canvas units,
// and each shape sets the pen and brush it needs. A polyline is drawn as separate segments, with
// the previous point carried from call to call. Finish ends the painter, so nothing can be drawn
// after it.
QColor ToQt(Colour c) {
  return QColor(c.r, c.g, c.b);
}
// The round caps matter for polylines: their segments are separate lines, so the join style does
// not apply between them and the caps fill the corners.
QPen PenOf(Colour c, double width) {
  QPen pen(ToQt(c));
  pen.setWidthF(width);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}
}  // namespace

ImageCanvas::ImageCanvas(const std::string& path, int width, int height, double scale)
    : path_(path),
      width_(width),
      height_(height),
      image_(static_cast<int>(width * scale), static_cast<int>(height * scale),
             QImage::Format_RGB32) {
  // A new QImage of a given size holds uninitialised pixels, so it is filled before anything is
  // drawn.
  image_.fill(Qt::white);
  painter_ = std::make_unique<QPainter>(&image_);
  painter_->setRenderHint(QPainter::Antialiasing);
  painter_->setRenderHint(QPainter::TextAntialiasing);
  painter_->scale(scale, scale);
}

// Members are destroyed in reverse order of declaration, so painter_ goes before the image_ it
// paints on. Keep that order in the class.
ImageCanvas::~ImageCanvas() = default;

void ImageCanvas::Rect(double x, double y, double w, double h, Colour fill, Colour stroke,
                       double stroke_width) {
  // Qt draws a pen of width 0 as a one-pixel line, so leaving out the outline takes NoPen.
  painter_->setPen(stroke_width > 0 ? PenOf(stroke, stroke_width) : QPen(Qt::NoPen));
  painter_->setBrush(ToQt(fill));
  painter_->drawRect(QRectF(x, y, w, h));
}

void ImageCanvas::Line(double x1, double y1, double x2, double y2, Colour c, double width) {
  painter_->setPen(PenOf(c, width));
  painter_->drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

// The pen set here serves all the points that follow, so another shape drawn before EndPolyline
// would change the rest of the line.
void ImageCanvas::BeginPolyline(Colour c, double width) {
  painter_->setPen(PenOf(c, width));
  has_last_ = false;
}

// The first point is only remembered; n points give n - 1 segments.
void ImageCanvas::PolylinePoint(double x, double y) {
  QPointF p(x, y);
  if (has_last_) painter_->drawLine(last_, p);
  last_ = p;
  has_last_ = true;
}

void ImageCanvas::EndPolyline() {
  has_last_ = false;
}

void ImageCanvas::Dot(double x, double y, double radius, Colour fill) {
  painter_->setPen(Qt::NoPen);
  painter_->setBrush(ToQt(fill));
  painter_->drawEllipse(QPointF(x, y), radius, radius);
}

void ImageCanvas::Text(double x, double y, const std::string& text, double size, Colour c,
                       Align align, bool bold, bool vertical) {
  QFont font("DejaVu Sans");
  font.setPixelSize(static_cast<int>(size + 0.5));
  font.setBold(bold);
  painter_->setFont(font);
  painter_->setPen(ToQt(c));
  QString s = QString::fromUtf8(text.c_str());
  double w = QFontMetricsF(font).horizontalAdvance(s);
  // Shifts the text along its own direction: at a width of 40 the offset is 0, -20 or -40.
  double dx = align == Align::Left ? 0 : align == Align::Centre ? -w / 2 : -w;
  painter_->save();
  // Moving the origin before turning makes (x, y) the pivot, and save and restore keep both
  // changes from later shapes.
  painter_->translate(x, y);
  if (vertical) painter_->rotate(-90);
  painter_->drawText(QPointF(dx, 0), s);
  painter_->restore();
}

void ImageCanvas::Finish() {
  // The painter must let go of the image before it is encoded.
  painter_->end();
  // Encoded in memory first, so that a picture that cannot be made leaves the old one in place.
  QByteArray png;
  QBuffer buffer(&png);
  if (!buffer.open(QIODevice::WriteOnly) || !image_.save(&buffer, "PNG"))
    throw RuntimeError(ErrorCode::PathFileAccessError, path_, "Cannot write picture " + path_);
  try {
    ReplaceFileWith(path_, std::string_view(png.constData(), static_cast<size_t>(png.size())));
  } catch (const RuntimeError& e) {
    throw WithContext(e, "Cannot write picture " + path_);
  }
}

}  // namespace gm::path_tool
