// The preview drawn into a PNG image with Qt's painter, off screen (no window is shown), and
// written whole in place of the old picture by Finish(). Needs a QGuiApplication for its fonts;
// the caller makes one on the offscreen platform.
#pragma once

#include <QImage>
#include <QPainter>
#include <QPointF>
#include <memory>
#include <string>

#include "canvas.h"

namespace gm::path_tool {

class ImageCanvas : public Canvas {
 public:
  // The image is drawn at `scale` times the canvas size, for crisper lines and text.
  ImageCanvas(const std::string& path, int width, int height, double scale = 1.5);
  ~ImageCanvas() override;

  double width() const override { return width_; }
  double height() const override { return height_; }
  void Rect(double x, double y, double w, double h, Colour fill, Colour stroke,
            double stroke_width) override;
  void Line(double x1, double y1, double x2, double y2, Colour c, double width) override;
  void BeginPolyline(Colour c, double width) override;
  void PolylinePoint(double x, double y) override;
  void EndPolyline() override;
  void Dot(double x, double y, double radius, Colour fill) override;
  void Text(double x, double y, const std::string& text, double size, Colour c, Align align,
            bool bold, bool vertical) override;
  void Finish() override;

 private:
  std::string path_;
  int width_, height_;
  QImage image_;
  std::unique_ptr<QPainter> painter_;
  bool has_last_ = false;
  QPointF last_;
};

}  // namespace gm::path_tool
