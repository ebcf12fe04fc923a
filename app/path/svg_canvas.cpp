// SVG output of the preview: one element per line, dot and text; polylines as streamed points.
#include "svg_canvas.h"

#include <cstdio>

#include "files/runtime_error.h"
#include "pathdata/file_checks.h"

namespace gm::path_tool {

namespace {

// Two decimals at most, with trailing zeros and then a bare point stripped: 12.50 becomes "12.5"
// and 3.00 becomes "3". The zeros of a whole number such as 100 survive because "%.2f" puts a
// point after them, where the stripping stops. A tiny negative value such as -0.001 prints as
// "-0.00", shrinks to "-0" and is returned as "0".
std::string Num(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", v);
  std::string s = buffer;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

// The buffer holds exactly '#', six digits and the terminator, so each component has to lie in 0
// to 255.
std::string Hex(Colour c) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", c.r, c.g, c.b);
  return buffer;
}

// Works character by character into a new string, so the '&' of an entity just written is not
// escaped again. UTF-8 bytes pass through unchanged.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char ch : text) {
    switch (ch) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += ch;
    }
  }
  return out;
}

}  // namespace

SvgCanvas::SvgCanvas(const std::string& path, int width, int height)
    : path_(path), width_(width), height_(height) {
  try {
    file_ = std::make_unique<ReplacementFile>(path);
  } catch (const RuntimeError& e) {
    throw WithContext(e, "Cannot write picture " + path);
  }
  // The viewBox equals the size in pixels, so callers' coordinates go into the elements without
  // scaling.
  Put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
      "width=\"" +
      std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
      std::to_string(width) + " " + std::to_string(height) +
      "\" font-family=\"DejaVu Sans, Arial, sans-serif\">\n");
}

SvgCanvas::~SvgCanvas() = default;

// Output goes straight to the new file in call order, and SVG paints in document order, so what is
// drawn later covers what was drawn before.
void SvgCanvas::Put(const std::string& text) {
  file_->Write(text);
}

void SvgCanvas::Rect(double x, double y, double w, double h, Colour fill, Colour stroke,
                     double stroke_width) {
  // The stroke attributes are left out at width 0 or below; SVG's default is then no outline.
  Put("<rect x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" width=\"" + Num(w) + "\" height=\"" +
      Num(h) + "\" fill=\"" + Hex(fill) + "\"" +
      (stroke_width > 0
           ? " stroke=\"" + Hex(stroke) + "\" stroke-width=\"" + Num(stroke_width) + "\""
           : std::string()) +
      "/>\n");
}

void SvgCanvas::Line(double x1, double y1, double x2, double y2, Colour c, double width) {
  Put("<line x1=\"" + Num(x1) + "\" y1=\"" + Num(y1) + "\" x2=\"" + Num(x2) + "\" y2=\"" + Num(y2) +
      "\" stroke=\"" + Hex(c) + "\" stroke-width=\"" + Num(width) + "\"/>\n");
}

// Leaves the element open inside its points attribute. Until EndPolyline() closes it, only
// PolylinePoint() may be called, as another element would land inside the attribute.
void SvgCanvas::BeginPolyline(Colour c, double width) {
  Put("<polyline fill=\"none\" stroke=\"" + Hex(c) + "\" stroke-width=\"" + Num(width) +
      "\" stroke-linejoin=\"round\" points=\"");
  polyline_points_ = 0;
}

void SvgCanvas::PolylinePoint(double x, double y) {
  // No separator before the first point, a line break before every eighth after it, and a space
  // otherwise: points 0 to 7 share a line and point 8 starts the next. This keeps a long path from
  // becoming one huge line.
  const char* separator = polyline_points_ == 0 ? "" : polyline_points_ % 8 == 0 ? "\n" : " ";
  ++polyline_points_;
  Put(separator + Num(x) + "," + Num(y));
}

void SvgCanvas::EndPolyline() {
  Put("\"/>\n");
}

void SvgCanvas::Dot(double x, double y, double radius, Colour fill) {
  Put("<circle cx=\"" + Num(x) + "\" cy=\"" + Num(y) + "\" r=\"" + Num(radius) + "\" fill=\"" +
      Hex(fill) + "\"/>\n");
}

void SvgCanvas::Text(double x, double y, const std::string& text, double size, Colour c,
                     Align align, bool bold, bool vertical) {
  const char* anchor = align == Align::Left ? "start" : align == Align::Centre ? "middle" : "end";
  // Vertical text is turned a quarter anticlockwise about its own anchor point, so it reads
  // upwards and x, y keep their meaning.
  Put("<text x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" font-size=\"" + Num(size) + "\" fill=\"" +
      Hex(c) + "\" text-anchor=\"" + anchor + "\"" + (bold ? " font-weight=\"bold\"" : "") +
      (vertical ? " transform=\"rotate(-90 " + Num(x) + " " + Num(y) + ")\"" : "") + ">" +
      Escaped(text) + "</text>\n");
}

// The closing tag has to be written before Commit(), which puts the file in place; nothing may be
// drawn afterwards.
void SvgCanvas::Finish() {
  Put("</svg>\n");
  try {
    file_->Commit();
  } catch (const RuntimeError& e) {
    throw WithContext(e, "Cannot write picture " + path_);
  }
}

}  // namespace gm::path_tool
