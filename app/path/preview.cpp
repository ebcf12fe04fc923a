// Drawing the path preview onto a canvas.
#include "preview.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "core/loose.h"
#include "core/number_forms.h"
#include "pathdata/path_records.h"
#include "pathdata/record_reader.h"
#include "platform/runtime_error.h"

namespace gm::path_tool {

namespace {

const Colour kPlan{31, 95, 191};
const Colour kPlanDot{16, 55, 120};
const Colour kMarks{230, 97, 0};
const Colour kStart{20, 150, 60};
const Colour kGrid{226, 226, 226};
const Colour kAxis{70, 70, 70};
const Colour kInk{30, 30, 30};
const Colour kMuted{105, 105, 105};
const Colour kWhite{255, 255, 255};
const long kMostDots = 3000;
const char kPolarFile[] = "Polar point file";
const char kMarksFile[] = "Marks file";

struct Range {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  void Add(double v) {
    if (v < lo) lo = v;
    if (v > hi) hi = v;
  }
  // Padded so that the data does not touch the frame; a flat range gets a span of its own.
  Range Padded() const {
    Range r = *this;
    double span = hi - lo;
    double pad = span > 0 ? span * 0.08 : std::max(10.0, std::fabs(lo) * 0.05);
    r.lo -= pad;
    r.hi += pad;
    return r;
  }
};

double Wrapped(double degrees) {
  double a = std::fmod(degrees, 360.0);
  if (a < 0) a += 360.0;
  if (a >= 360.0) a -= 360.0;
  return a;
}

std::string BaseName(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Count(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Marks back into the plan's units, shifted onto the first record.
class MarkConversion {
 public:
  MarkConversion(const ParameterItems& p, const std::string& para_name) {
    height_steps_ = Scale(p.HeightStepsPerMicron(), 8, "HeightStepsPerMicron", para_name);
    focus_steps_ = Scale(p.FocusStepsPerMicron(), 9, "FocusStepsPerMicron", para_name);
    rot_sign_ = Sign(p.RotInvert());
    height_sign_ = Sign(p.HeightInvert());
    focus_sign_ = Sign(p.FocusInvert());
  }
  void AlignTo(double rot, double height, double focus, const PolarRecord& first) {
    degree_shift_ = first.angle - Degree(rot);
    height_shift_ = first.height - Height(height);
    focus_shift_ = first.radius - Focus(focus);
  }
  // angle, height, radius
  void Convert(double rot, double height, double focus, double* a, double* h, double* r) const {
    *a = Wrapped(Degree(rot) + degree_shift_);
    *h = Height(height) + height_shift_;
    *r = Focus(focus) + focus_shift_;
  }

 private:
  static double Scale(const Loose& v, int item, const char* name, const std::string& para) {
    double scale = v.IsText() ? 0 : v.ToDouble();
    if (scale == 0 || !std::isfinite(scale))
      throw RuntimeError(ErrorCode::TypeMismatch, para,
                         std::string(name) + " (item " + std::to_string(item) + " of " + para +
                             ") is " + (v.IsEmpty() ? "empty" : "\"" + v.LabelText() + "\"") +
                             "; the marks cannot be converted into microns");
    return scale;
  }
  static double Sign(const Loose& flag) { return !flag.IsText() && flag.ToDouble() == 1 ? -1 : 1; }
  double Degree(double rot) const { return rot_sign_ * rot / (1600.0 / 360.0); }
  double Height(double steps) const { return height_sign_ * steps / height_steps_; }
  double Focus(double steps) const { return focus_sign_ * steps / focus_steps_; }

  double height_steps_ = 1, focus_steps_ = 1;
  double rot_sign_ = 1, height_sign_ = 1, focus_sign_ = 1;
  double degree_shift_ = 0, height_shift_ = 0, focus_shift_ = 0;
};

// One panel: angle 0 to 360 across, a value range up.
struct Panel {
  double left, top, width, height;
  Range range;
  double X(double angle) const { return left + angle / 360.0 * width; }
  double Y(double v) const {
    return top + height - (v - range.lo) / (range.hi - range.lo) * height;
  }
};

// A trace over the unrolled girdle: a step that crosses 0/360 degrees (the shorter way round)
// is drawn to the edge and continued from the other edge.
class Trace {
 public:
  Trace(Canvas& canvas, const Panel& panel, Colour colour, double width)
      : canvas_(canvas), panel_(panel), colour_(colour), width_(width) {}
  ~Trace() {
    if (started_) canvas_.EndPolyline();
  }
  void Add(double angle, double v) {
    if (!started_) {
      canvas_.BeginPolyline(colour_, width_);
      Point(angle, v);
      started_ = true;
    } else {
      double d = angle - last_angle_;
      if (d > 180) d -= 360;
      if (d < -180) d += 360;
      double end = last_angle_ + d;
      if (end >= 360 || end < 0) {
        double edge = end >= 360 ? 360 : 0;
        double at = last_v_ + (v - last_v_) * (edge - last_angle_) / d;
        Point(edge, at);
        canvas_.EndPolyline();
        canvas_.BeginPolyline(colour_, width_);
        Point(360 - edge, at);
      }
      Point(angle, v);
    }
    last_angle_ = angle;
    last_v_ = v;
  }

 private:
  void Point(double angle, double v) { canvas_.PolylinePoint(panel_.X(angle), panel_.Y(v)); }
  Canvas& canvas_;
  const Panel& panel_;
  Colour colour_;
  double width_;
  bool started_ = false;
  double last_angle_ = 0, last_v_ = 0;
};

double TickStep(double span) {
  double raw = span / 5;
  double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  double norm = raw / magnitude;
  return (norm < 1.5 ? 1 : norm < 3 ? 2 : norm < 7 ? 5 : 10) * magnitude;
}

std::string TickLabel(double v, double step) {
  if (std::fabs(v) < step * 1e-6) v = 0;
  return LabelForm(
      RoundHalfEven(v, step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step)))));
}

void DrawFrame(Canvas& c, const Panel& p, const std::string& y_title) {
  c.Rect(p.left, p.top, p.width, p.height, kWhite, kAxis, 0);
  double step = TickStep(p.range.hi - p.range.lo);
  for (double v = std::ceil(p.range.lo / step) * step; v <= p.range.hi; v += step) {
    double y = p.Y(v);
    c.Line(p.left, y, p.left + p.width, y, kGrid, 1);
    c.Line(p.left - 5, y, p.left, y, kAxis, 1);
    c.Text(p.left - 9, y + 4.5, TickLabel(v, step), 12.5, kInk, Align::Right);
  }
  for (int a = 0; a <= 360; a += 30) {
    double x = p.X(a);
    if (a > 0 && a < 360) c.Line(x, p.top, x, p.top + p.height, kGrid, 1);
    c.Line(x, p.top + p.height, x, p.top + p.height + 5, kAxis, 1);
    c.Text(x, p.top + p.height + 20, std::to_string(a) + "\u00b0", 12.5, kInk, Align::Centre);
  }
  c.Line(p.left, p.top, p.left + p.width, p.top, kAxis, 1.2);
  c.Line(p.left, p.top + p.height, p.left + p.width, p.top + p.height, kAxis, 1.2);
  c.Line(p.left, p.top, p.left, p.top + p.height, kAxis, 1.2);
  c.Line(p.left + p.width, p.top, p.left + p.width, p.top + p.height, kAxis, 1.2);
  c.Text(30, p.top + p.height / 2, y_title, 14, kInk, Align::Centre, true, true);
}

// Streams the records of a polar point file.
void ForEachRecord(const std::string& path, const std::function<void(const PolarRecord&)>& visit) {
  RecordReader in(path, kPolarFile);
  PolarRecord r;
  while (in.Next(&r.radius, &r.height, &r.angle)) visit(r);
}

// Streams the marks converted into the plan's units; with `align_to`, the first mark is first
// put on that record.
void ForEachMark(const std::string& path, MarkConversion& conversion,
                 const std::function<void(const PolarRecord&)>& visit,
                 const PolarRecord* align_to = nullptr) {
  RecordReader in(path, kMarksFile);
  double rot, h, f;
  while (in.Next(&rot, &h, &f)) {
    if (align_to && in.records() == 1) conversion.AlignTo(rot, h, f, *align_to);
    PolarRecord r;
    conversion.Convert(rot, h, f, &r.angle, &r.height, &r.radius);
    visit(r);
  }
}

void LegendLine(Canvas& c, double x, double y, Colour colour, const std::string& text) {
  c.Line(x, y - 4.5, x + 28, y - 4.5, colour, 3);
  c.Text(x + 36, y, text, 13, kInk, Align::Left);
}

}  // namespace

void DrawPreview(const PreviewInput& input, Canvas& c) {
  // First the ranges, the first record and the counts.
  Range height, radius;
  PolarRecord first;
  long records = 0;
  ForEachRecord(input.abc_path, [&](const PolarRecord& r) {
    if (records++ == 0) first = r;
    height.Add(r.height);
    radius.Add(r.radius);
  });
  if (records == 0)
    throw RuntimeError(ErrorCode::InputPastEndOfFile, input.abc_path,
                       "Polar point file " + input.abc_path + " holds no record");
  bool with_marks = !input.marks_path.empty();
  long marks = 0;
  std::unique_ptr<MarkConversion> conversion;
  if (with_marks) {
    conversion = std::make_unique<MarkConversion>(*input.parameters, input.parameters_path);
    ForEachMark(
        input.marks_path, *conversion,
        [&](const PolarRecord& r) {
          ++marks;
          height.Add(r.height);
          radius.Add(r.radius);
        },
        &first);
  }

  const double w = c.width(), h = c.height();
  Panel top{100, 96, w - 140, h * 0.47, height.Padded()};
  Panel bottom{100, top.top + top.height + 66, w - 140, h * 0.24, radius.Padded()};

  c.Rect(0, 0, w, h, kWhite, kWhite, 0);
  c.Text(24, 36, BaseName(input.abc_path) + " \u2014 " + Count(records, "record", "records"), 22,
         kInk, Align::Left, true);
  c.Text(24, 60,
         "The marking path unrolled around the girdle: angle across, height up; radius (focus) "
         "below.",
         13, kMuted, Align::Left);
  double legend_x = w - 380;
  LegendLine(c, legend_x, 30, kPlan,
             "plan" + std::string(records > kMostDots ? " (too dense to dot each record)"
                                                      : ", a dot for each record"));
  if (with_marks)
    LegendLine(c, legend_x, 50, kMarks,
               "marked: " + BaseName(input.marks_path) + ", " + Count(marks, "step", "steps"));
  c.Dot(legend_x + 14, with_marks ? 66 : 46, 5.5, kStart);
  c.Text(legend_x + 36, with_marks ? 70 : 50, "start: the first record", 13, kInk, Align::Left);

  DrawFrame(c, top, "Height (\u00b5m)");
  DrawFrame(c, bottom, "Radius = focus (\u00b5m)");
  c.Text(bottom.left + bottom.width / 2, bottom.top + bottom.height + 44,
         "Angle around the girdle (degrees, from +x towards +z)", 14, kInk, Align::Centre, true);

  // Then the plan, its records and the marks over it: one pass over a file for each trace,
  // since a polyline is written out whole before the next begins.
  for (const Panel* panel : {&top, &bottom}) {
    Trace trace(c, *panel, kPlan, 2);
    ForEachRecord(input.abc_path, [&](const PolarRecord& r) {
      trace.Add(Wrapped(r.angle), panel == &top ? r.height : r.radius);
    });
  }
  double dot = records <= 100 ? 2.6 : records <= 600 ? 1.9 : 1.4;
  if (records <= kMostDots)
    ForEachRecord(input.abc_path, [&](const PolarRecord& r) {
      c.Dot(top.X(Wrapped(r.angle)), top.Y(r.height), dot, kPlanDot);
      c.Dot(bottom.X(Wrapped(r.angle)), bottom.Y(r.radius), dot, kPlanDot);
    });
  if (with_marks) {
    for (const Panel* panel : {&top, &bottom}) {
      Trace trace(c, *panel, kMarks, 1.4);
      ForEachMark(input.marks_path, *conversion, [&](const PolarRecord& r) {
        trace.Add(r.angle, panel == &top ? r.height : r.radius);
      });
    }
  }
  for (const Panel* p : {&top, &bottom}) {
    double y = p == &top ? first.height : first.radius;
    c.Dot(p->X(Wrapped(first.angle)), p->Y(y), 5.5, kStart);
  }
  if (with_marks)
    c.Text(24, h - 14,
           "Marks: the station's half-steps converted with the parameter file (degree = rot / "
           "(1600/360) mod 360; height, focus / steps per micron), shifted so that the first "
           "mark lies on the first record.",
           11, kMuted, Align::Left);
  c.Finish();
}

}  // namespace gm::path_tool
