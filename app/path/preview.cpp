// Drawing the path preview onto a canvas.
#include "preview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "core/loose.h"
#include "core/number_forms.h"
#include "files/runtime_error.h"
#include "pathdata/girdle_geometry.h"
#include "pathdata/path_records.h"
#include "pathdata/plot_scale.h"
#include "pathdata/record_reader.h"
#include "pathdata/station_units.h"

namespace gm::path_tool {

namespace {

// Draws the plan and, when given, the marks into two panels that share the angle axis, and
// measures how far the marks lie from the plan. DrawPreview first streams the files to find
// ranges, counts and the first record, aligns the marks to that record and takes the deviation;
// only then are the panels laid out and the files streamed again for each trace. MarkConversion
// carries the alignment from the first pass over the marks to the later ones. Drawing order
// decides what covers what: frames, plan, dots, marks, start, largest deviations.
const Colour kPlan{31, 95, 191};
const Colour kPlanDot{16, 55, 120};
const Colour kMarks{230, 97, 0};
const Colour kLargest{200, 0, 0};
const Colour kStart{20, 150, 60};
const Colour kGrid{226, 226, 226};
const Colour kAxis{70, 70, 70};
const Colour kInk{30, 30, 30};
const Colour kMuted{105, 105, 105};
const Colour kWhite{255, 255, 255};
// Above this number of records the dots are left out and the legend says so; both places test the
// same constant.
const long kMostDots = 3000;
const char kPolarFile[] = "Polar point file";
const char kMarksFile[] = "Marks file";

// The span padded so that the data does not touch the frame; a flat span gets room of its own.
ValueSpan Padded(const ValueSpan& v) {
  ValueSpan r = v;
  double span = v.hi - v.lo;
  // A span from 100 to 200 is padded by 8 to 92..208. A flat span at 1000 gets 50 on both sides,
  // one at 0 gets the minimum of 10; without this a flat path would leave the panel a range of
  // zero to scale by.
  double pad = span > 0 ? span * 0.08 : std::max(10.0, std::fabs(v.lo) * 0.05);
  r.lo -= pad;
  r.hi += pad;
  return r;
}

// "out/abc.txt" gives "abc.txt"; a name without a slash is returned whole.
std::string BaseName(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Only 1 takes the singular, so 0 reads "0 records". The words may include a verb, as in "mark
// lies" and "marks lie".
std::string Count(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Marks back into the plan's units, shifted onto the first record.
class MarkConversion {
 public:
  // The three axes stand in the order rotation, height, focus in both arrays, the order in which
  // AlignTo and Convert pass the counters. Rotation uses a fixed scale; the other two come from
  // the file and can make the constructor throw.
  MarkConversion(const ParameterItems& p, const std::string& para_name) {
    scale_.steps_per_unit = {kHalfStepsPerDegree,
                             Scale(p.HeightStepsPerMicron(), 8, "HeightStepsPerMicron", para_name),
                             Scale(p.FocusStepsPerMicron(), 9, "FocusStepsPerMicron", para_name)};
    scale_.sign = {Sign(p.RotInvert()), Sign(p.HeightInvert()), Sign(p.FocusInvert())};
  }
  // The first mark is where the first record is.
  void AlignTo(double rot, double height, double focus, const PolarRecord& first) {
    // Stores a pair of places, the record and the counters of the mark that belongs on it. It has
    // to run before the first Convert, and it stays in force for later passes over the file.
    calibration_ = {AsGirdlePoint(first), {rot, height, focus}};
  }
  // The degree is brought back into one turn because the counters run on over several turns while
  // the panels show just one. Height and focus are left as converted.
  GirdlePoint Convert(double rot, double height, double focus) const {
    GirdlePoint g = StationToMachine(scale_, calibration_, {rot, height, focus});
    g.degree = NormalisedDegree(g.degree);
    return g;
  }

 private:
  // The scale is a divisor in the conversion, so zero, text and values that are not finite are
  // refused here, with the item named, before they can spread through every mark. A negative scale
  // is accepted.
  static double Scale(const Loose& v, int item, const char* name, const std::string& para) {
    double scale = v.IsText() ? 0 : v.ToDouble();
    if (scale == 0 || !std::isfinite(scale))
      throw RuntimeError(ErrorCode::TypeMismatch, para,
                         std::string(name) + " (item " + std::to_string(item) + " of " + para +
                             ") is " + (v.IsEmpty() ? "empty" : "\"" + v.LabelText() + "\"") +
                             "; the marks cannot be converted into microns");
    return scale;
  }
  // Only a numeric 1 inverts an axis; text and any other number leave it as it is.
  static int Sign(const Loose& flag) { return !flag.IsText() && flag.ToDouble() == 1 ? -1 : 1; }

  StationScale scale_;
  StationCalibration calibration_;
};

// One panel: angle 0 to 360 across, a value range up.
struct Panel {
  double left, top, width, height;
  ValueSpan range;
  // On a canvas 1200 wide the panel is 1060 wide from 100, so 90 degrees falls at 100 + 0.25 *
  // 1060 = 365.
  double X(double angle) const { return left + angle / 360.0 * width; }
  // Canvas y grows downwards, so the fraction is subtracted from the bottom edge to make larger
  // values lie higher.
  double Y(double v) const { return top + height - range.Fraction(v) * height; }
};

// A trace over the unrolled girdle (degrees of one turn): a step that crosses 0/360 degrees (the
// shorter way round) is drawn to the edge and continued from the other edge.
class Trace {
 public:
  // Keeps references to the canvas and the panel, so both must outlive the trace.
  Trace(Canvas& canvas, const Panel& panel, Colour colour, double width)
      : canvas_(canvas), panel_(panel), colour_(colour), width_(width) {}
  // Ends the open polyline when the trace goes out of scope, which must happen before another
  // trace begins on the same canvas. A trace that got no point has opened none and ends none.
  ~Trace() {
    if (started_) canvas_.EndPolyline();
  }
  void Add(double angle, double v) {
    if (!started_) {
      canvas_.BeginPolyline(colour_, width_);
      Point(angle, v);
      started_ = true;
    } else {
      double turn = EdgeTurn(last_angle_, angle);
      // From 350 to 10 degrees with a turn of 360, d is 20 and the edge 360 is 10 away, so the
      // value at the edge lies half way between the two. The line ends there and a new one starts
      // at 360 - 360 = 0 with the same value. Without the split a stroke would run back across the
      // whole panel.
      if (turn != 0) {
        double d = angle - last_angle_ + turn;
        double edge = turn > 0 ? 360 : 0;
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

// The white area goes down first, then the grid, and the four border lines last, so that they
// cover the ends of the grid lines.
void DrawFrame(Canvas& c, const Panel& p, const std::string& y_title) {
  c.Rect(p.left, p.top, p.width, p.height, kWhite, kAxis, 0);
  const double step = NearestTickStep(p.range.hi - p.range.lo, 5);
  ForEachTick(p.range, step, [&](double v) {
    double y = p.Y(v);
    c.Line(p.left, y, p.left + p.width, y, kGrid, 1);
    c.Line(p.left - 5, y, p.left, y, kAxis, 1);
    c.Text(p.left - 9, y + 4.5, TickLabel(v, step), 12.5, kInk, Align::Right);
  });
  for (int a = 0; a <= 360; a += 30) {
    double x = p.X(a);
    // The grid lines at 0 and 360 are skipped because the side borders lie there; their ticks and
    // labels are still drawn.
    if (a > 0 && a < 360) c.Line(x, p.top, x, p.top + p.height, kGrid, 1);
    c.Line(x, p.top + p.height, x, p.top + p.height + 5, kAxis, 1);
    c.Text(x, p.top + p.height + 20, DegreeLabel(a), 12.5, kInk, Align::Centre);
  }
  c.Line(p.left, p.top, p.left + p.width, p.top, kAxis, 1.2);
  c.Line(p.left, p.top + p.height, p.left + p.width, p.top + p.height, kAxis, 1.2);
  c.Line(p.left, p.top, p.left, p.top + p.height, kAxis, 1.2);
  c.Line(p.left + p.width, p.top, p.left + p.width, p.top + p.height, kAxis, 1.2);
  c.Text(30, p.top + p.height / 2, y_title, 14, kInk, Align::Centre, true, true);
}

// Streams the records of a polar point file.
void ForEachRecord(const std::string& path, const std::function<void(const PolarRecord&)>& visit) {
  // The file is opened afresh on each call and a single record is held at a time. That record is
  // overwritten by the next read, so a visitor that wants to keep it must copy it.
  RecordReader in(path, kPolarFile);
  PolarRecord r;
  while (in.Next(&r.radius, &r.height, &r.angle)) visit(r);
}
// The same as places on the girdle (the radius as the focus).
void ForEachPlace(const std::string& path, const std::function<void(const GirdlePoint&)>& visit) {
  ForEachRecord(path, [&](const PolarRecord& r) { visit(AsGirdlePoint(r)); });
}

// Streams the marks converted into the plan's units; with `align_to`, the first mark is first
// put on that record.
void ForEachMark(const std::string& path, MarkConversion& conversion,
                 const std::function<void(const GirdlePoint&)>& visit,
                 const PolarRecord* align_to = nullptr) {
  RecordReader in(path, kMarksFile);
  double rot, h, f;
  while (in.Next(&rot, &h, &f)) {
    // The alignment comes before the conversion of the same mark, so the first mark itself lands
    // on the record. Calls without align_to rely on an earlier pass having done this.
    if (align_to && in.records() == 1) conversion.AlignTo(rot, h, f, *align_to);
    visit(conversion.Convert(rot, h, f));
  }
}

// y is the baseline of the text; the sample line is raised by 4.5 to sit at the middle of the
// letters.
void LegendLine(Canvas& c, double x, double y, Colour colour, const std::string& text) {
  c.Line(x, y - 4.5, x + 28, y - 4.5, colour, 3);
  c.Text(x + 36, y, text, 13, kInk, Align::Left);
}

// snprintf cuts a very long number to fit the buffer instead of writing past it.
std::string Fixed(double v, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

// Used both for the text on stdout and for the line in the picture, so the two give the same
// figures.
std::string AxisText(const char* name, const AxisDeviation& a) {
  return std::string(name) + ": largest " + Fixed(a.largest, 2) + " \u00b5m at " +
         Fixed(a.mark.degree, 2) + "\u00b0, RMS " + Fixed(a.rms, 2) + " \u00b5m";
}

// The largest deviation of an axis: a line from the plan to the mark, and the mark.
void DrawLargest(Canvas& c, const Panel& p, const AxisDeviation& a, double mark_value) {
  // The mark's value is passed in because a.mark holds height and focus together, and only the
  // caller knows which one this panel shows. Plan and mark share the degree, so the line is
  // vertical.
  const double x = p.X(a.mark.degree);
  c.Line(x, p.Y(a.plan), x, p.Y(mark_value), kLargest, 2);
  c.Dot(x, p.Y(mark_value), 3.5, kLargest);
}

}  // namespace

// With no mark measured there is no largest deviation to quote, so that case is answered first
// with the count of marks beside the plan.
std::string DeviationText(const DeviationSummary& d) {
  if (d.measured == 0)
    return "deviation: no mark lies at a degree the plan reaches (" +
           Count(d.beside, "mark", "marks") + ")\n";
  std::string text = "deviation of " + Count(d.measured, "mark", "marks") +
                     " from the plan at their degree:\n" + AxisText("height", d.height) + "\n" +
                     AxisText("focus", d.focus) + "\n";
  if (d.beside > 0)
    text += Count(d.beside, "mark lies", "marks lie") + " at degrees the plan does not reach\n";
  return text;
}

// input.parameters must be set whenever marks_path is not empty, as it is dereferenced then. The
// point file is read up to four times and the marks file three times, so both must be files that
// can be reopened and stay the same meanwhile. deviation may be null and is left untouched without
// marks.
void DrawPreview(const PreviewInput& input, Canvas& c, DeviationSummary* deviation) {
  // First the ranges, the first record and the counts.
  bool with_marks = !input.marks_path.empty();
  ValueSpan height, radius;
  PolarRecord first;
  long records = 0;
  std::vector<GirdlePoint> plan;  // only to measure the marks against
  ForEachRecord(input.abc_path, [&](const PolarRecord& r) {
    // The count is tested before it is raised, so only the first record is copied; it later serves
    // as the anchor of the marks and as the start dot.
    if (records++ == 0) first = r;
    height.Take(r.height);
    radius.Take(r.radius);
    if (with_marks) plan.push_back(AsGirdlePoint(r));
  });
  // Stops here because without a record there is neither a range for the panels nor a place to put
  // the first mark.
  if (records == 0)
    throw RuntimeError(ErrorCode::InputPastEndOfFile, input.abc_path,
                       "Polar point file " + input.abc_path + " holds no record");
  long marks = 0;
  std::unique_ptr<MarkConversion> conversion;
  DeviationSummary measured;
  if (with_marks) {
    conversion = std::make_unique<MarkConversion>(*input.parameters, input.parameters_path);
    // The plan is moved, not copied, so the vector must not be used after this.
    PlanDeviation against(std::move(plan));
    ForEachMark(
        input.marks_path, *conversion,
        [&](const GirdlePoint& g) {
          ++marks;
          // The marks widen the ranges as well, so a mark far off the plan still falls inside its
          // panel. This is why the panels are built only after this pass.
          height.Take(g.height);
          radius.Take(g.focus);
          against.Take(g);
        },
        &first);
    measured = against.Summary();
    if (deviation) *deviation = measured;
  }

  const double w = c.width(), h = c.height();
  // At a height of 860 the upper panel runs from 96 to 500.2 and the lower from 566.2 to 772.6.
  // The 66 between them holds the degree labels, and the space below takes the axis title and the
  // note on the marks.
  Panel top{100, 96, w - 140, h * 0.47, Padded(height)};
  Panel bottom{100, top.top + top.height + 66, w - 140, h * 0.24, Padded(radius)};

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
  // Without marks their legend row is missing, so the start entry moves up by 20 into its place.
  c.Dot(legend_x + 14, with_marks ? 66 : 46, 5.5, kStart);
  c.Text(legend_x + 36, with_marks ? 70 : 50, "start: the first record", 13, kInk, Align::Left);

  DrawFrame(c, top, "Height (\u00b5m)");
  DrawFrame(c, bottom, "Radius = focus (\u00b5m)");
  c.Text(bottom.left + bottom.width / 2, bottom.top + bottom.height + 44,
         "Angle around the girdle (degrees, from +x towards +z)", 14, kInk, Align::Centre, true);

  // Then the plan, its records and the marks over it: one pass over a file for each trace,
  // since a polyline is written out whole before the next begins.
  for (const Panel* panel : {&top, &bottom}) {
    // Declared inside the loop so that its destructor ends the polyline before the next panel's
    // trace begins.
    Trace trace(c, *panel, kPlan, 2);
    ForEachPlace(input.abc_path, [&](const GirdlePoint& g) {
      trace.Add(NormalisedDegree(g.degree), panel == &top ? g.height : g.focus);
    });
  }
  // The dots shrink as the path gets denser: 100 records still get 2.6, 101 to 600 get 1.9, more
  // get 1.4.
  double dot = records <= 100 ? 2.6 : records <= 600 ? 1.9 : 1.4;
  if (records <= kMostDots)
    ForEachPlace(input.abc_path, [&](const GirdlePoint& g) {
      double x = NormalisedDegree(g.degree);
      c.Dot(top.X(x), top.Y(g.height), dot, kPlanDot);
      c.Dot(bottom.X(x), bottom.Y(g.focus), dot, kPlanDot);
    });
  if (with_marks) {
    for (const Panel* panel : {&top, &bottom}) {
      // Thinner than the plan's line of 2, so the plan stays visible on both sides where the marks
      // follow it exactly.
      Trace trace(c, *panel, kMarks, 1.4);
      // No record is passed for alignment: the calibration of the measuring pass is still in
      // conversion, so these marks lie just where they were measured.
      ForEachMark(input.marks_path, *conversion, [&](const GirdlePoint& g) {
        trace.Add(g.degree, panel == &top ? g.height : g.focus);
      });
    }
  }
  // Drawn after the traces so that neither the plan nor the marks hide the start.
  for (const Panel* p : {&top, &bottom}) {
    double y = p == &top ? first.height : first.radius;
    c.Dot(p->X(NormalisedDegree(first.angle)), p->Y(y), 5.5, kStart);
  }
  // When no mark lies at a degree of the plan, the summary has no mark or plan value to draw a
  // line between, so this part is left out.
  if (with_marks && measured.measured > 0) {
    DrawLargest(c, top, measured.height, measured.height.mark.height);
    DrawLargest(c, bottom, measured.focus, measured.focus.mark.focus);
    std::string text = "Deviation of the marks from the plan at their degree \u2014 " +
                       AxisText("height", measured.height) + "; " +
                       AxisText("focus", measured.focus);
    if (measured.beside > 0) text += "; " + Count(measured.beside, "mark", "marks") + " beside it";
    c.Text(24, 82, text, 12.5, kLargest, Align::Left);
  }
  if (with_marks)
    c.Text(24, h - 14,
           "Marks: the station's half-steps converted with the parameter file (degree = rot / "
           "(1600/360) mod 360; height, focus / steps per micron), shifted so that the first "
           "mark lies on the first record.",
           11, kMuted, Align::Left);
  // Reached only when all passes have succeeded, since an exception from a reader leaves the
  // function earlier. Nothing may be drawn after it.
  c.Finish();
}

}  // namespace gm::path_tool
