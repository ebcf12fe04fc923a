// The preview drawn as an SVG document, written as text while it is drawn into a new file that
// replaces the old picture only once the document is complete.
#pragma once

#include <memory>
#include <string>

#include "canvas.h"
#include "files/replace_file.h"

namespace gm::path_tool {

class SvgCanvas : public Canvas {
 public:
  // Starts the new file for `path` (RuntimeError naming it when it cannot) with the document's
  // head. Unless Finish() puts it in place, the old picture stays.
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
  std::unique_ptr<ReplacementFile> file_;
  int width_, height_;
  long polyline_points_ = 0;
};

}  // namespace gm::path_tool
