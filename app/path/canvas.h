// A drawing surface for the path preview, in pixels from the top left: lines, polylines, dots,
// rectangles and text, drawn alike into a PNG image or an SVG document.
#pragma once

#include <string>

namespace gm::path_tool {

struct Colour {
  int r, g, b;
};

enum class Align { Left, Centre, Right };

class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual double width() const = 0;
  virtual double height() const = 0;
  // A rectangle filled with `fill` and outlined with `stroke` (no outline when width is 0).
  virtual void Rect(double x, double y, double w, double h, Colour fill, Colour stroke,
                    double stroke_width) = 0;
  virtual void Line(double x1, double y1, double x2, double y2, Colour c, double width) = 0;
  // A polyline of any length, given point by point (nothing of it is kept in memory).
  virtual void BeginPolyline(Colour c, double width) = 0;
  virtual void PolylinePoint(double x, double y) = 0;
  virtual void EndPolyline() = 0;
  virtual void Dot(double x, double y, double radius, Colour fill) = 0;
  // Text (UTF-8) with its baseline at y; `vertical` turns it to read upwards about (x, y).
  virtual void Text(double x, double y, const std::string& text, double size, Colour c, Align align,
                    bool bold = false, bool vertical = false) = 0;
  // Writes the picture to its file; RuntimeError naming the file when it cannot.
  virtual void Finish() = 0;
};

}  // namespace gm::path_tool
