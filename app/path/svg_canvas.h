// The preview drawn as an SVG document, written as text while it is drawn.
#pragma once

#include <cstdio>
#include <string>

#include "canvas.h"

namespace gm::path_tool {

class SvgCanvas : public Canvas {
 public:
  // Creates `path` (RuntimeError naming it when it cannot) and writes the document's head.
  SvgCanvas(const std::string& path, int width, int height);
  ~SvgCanvas() override;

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
  void Put(const std::string& text);
  std::string path_;
  std::FILE* file_ = nullptr;
  int width_, height_;
  bool failed_ = false;
  long polyline_points_ = 0;
};

}  // namespace gm::path_tool
