// How the console draws: the two plots of the unrolled girdle kept in a picture that grows
// stroke by stroke, the machine's position on top, the side panel of texts and the legend.
#include <QFont>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRegion>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/console/run_monitor.h"
#include "pathdata/girdle_geometry.h"
#include "pathdata/plot_scale.h"

namespace gm {

namespace {

// Red means an error, an alarm or STOP, nothing else; every text stands at 4.5:1 or more on its
// ground.
const QColor kPlanColour(0, 0, 128);           // the planned path: dark blue
const QColor kMarkedColour(170, 0, 170);       // marked so far: magenta
const QColor kDryColour(255, 140, 0);          // laser commanded on, held off: orange
const QColor kPositionColour(0, 170, 0);       // the program's position: green
const QColor kStaleColour(150, 150, 150);      // a position last seen of a panel that ended
const QColor kStationColour(0, 0, 0);          // the station's motors: black ring
const QColor kAlertColour(200, 0, 0);          // an error or alarm: 5.9:1 on white
const QColor kStaleTextColour(112, 112, 112);  // as last seen: 4.9:1 on the side panel
const QColor kProgressColour(0, 110, 0);
const QColor kGridColour(215, 215, 215);
const QColor kPlotBackground(255, 255, 255);
const QColor kWindowBackground(240, 240, 240);
const QColor kSideBackground(250, 250, 250);

constexpr double kMargin = 10;
constexpr double kSideWidth = 330;
constexpr double kNarrowSideWidth = 290;
constexpr double kValueColumn = 118;  // where the values of the side panel start
constexpr double kStopWidth = 200;
constexpr double kBannerHeight = 64;
constexpr double kKeysWidth = 440;
constexpr double kTwoKeyColumnsWidth = 400;  // narrower, the keys stand in one column
constexpr double kMessagesTitleRoom = 24;
constexpr double kMinimumMessagesHeight = 70;  // about three lines
constexpr double kPlotTitleRoom = 24;          // a plot's title above its frame
constexpr double kTickRoom = 22;               // the degree labels below a frame
constexpr double kTickLabelRoom = 74;          // the value labels left of a frame
constexpr double kLegendSwatch = 34, kLegendGap = 16;

// The banner's colours for each state: background, text. An operation that runs is dark green
// (white text, 6.5:1); STOPPING and STOPPED are the stop's reds; the laser on is amber, a
// warning, not an error; a laser that no panel can say anything of is the alarm.
using StateColours = RunMonitor::StateColours;
StateColours ColoursOf(const std::string& name) {
  if (name == "IDLE" || name == "NO PANEL") return {QColor(225, 225, 225), Qt::black};
  if (name == "STOPPED") return {QColor(200, 0, 0), Qt::white};
  if (name == "STOPPING") return {QColor(130, 0, 0), Qt::white};
  if (name == "POSITION UNCERTAIN") return {QColor(255, 140, 0), Qt::black};
  if (name == "LASER ON") return {QColor(255, 190, 0), Qt::black};
  if (name == "LASER LATCHED OFF") return {QColor(200, 220, 255), Qt::black};
  if (name == "LASER NOT KNOWN") return {QColor(200, 0, 0), Qt::white};
  if (name == "DRY RUN") return {QColor(255, 255, 0), Qt::black};
  return {QColor(0, 110, 0), Qt::white};  // an operation runs
}

// The command keys of the panel and its five key labels.
const char* const kKeyLegend[][2] = {
    {"7 / 9", "height down / up"},
    {"1 / 3", "focus down / up"},
    {"4 / 6", "spindle back / on"},
    {"+ / -", "jog step up / down"},
    {"5", "laser on / off"},
    {"2, Space", "vacuum"},
    {"!", "lights"},
    {"e", "camera view"},
    {"8", "rotate & mark 360\u00b0"},
    {"Esc", "stop (STOP here)"},
};

QPen PlanPen() {
  return QPen(kPlanColour, 1.6);
}
QPen StretchPen(StretchKind kind) {
  if (kind == StretchKind::HeldOff)
    return QPen(kDryColour, 3.5, Qt::DashLine, Qt::FlatCap, Qt::RoundJoin);
  return QPen(kMarkedColour, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// One plot: degrees 0 to 360 across, the value up.
struct Plot {
  QRectF frame;
  ValueSpan y;
  QPointF Map(double degree, double value) const {
    double x = frame.left() + frame.width() * degree / 360.0;
    return {x, frame.bottom() - frame.height() * y.Fraction(value)};
  }
};

// Draws the lines from where `from` says the picture ends, and moves `from` to their end. With
// `least_px`, a point that lands within that many pixels of the last one drawn (either way) is
// passed over, but for a line's last: a long path costs what the plot's pixels hold.
template <typename DrawnUpTo>
void DrawLines(QPainter& p, const Plot& plot, const GirdleLines& lines, bool focus, double adjust,
               const QPen& pen, DrawnUpTo* from, double least_px = 0) {
  p.save();
  p.setClipRect(plot.frame);
  p.setPen(pen);
  for (size_t li = from->line; li < lines.lines.size(); ++li) {
    const auto& line = lines.lines[li];
    size_t first = li == from->line ? from->point : 0;
    if (first >= line.size()) continue;
    auto at = [&](size_t i) {
      const GirdlePoint& g = line[i];
      return plot.Map(g.degree, focus ? g.focus + adjust : g.height);
    };
    if (line.size() == 1) {
      p.drawPoint(at(0));  // a single place: a dot of the pen's width
      continue;
    }
    QPointF last = at(first == 0 ? 0 : first - 1);
    QPainterPath path(last);
    for (size_t i = first == 0 ? 1 : first; i < line.size(); ++i) {
      const QPointF q = at(i);
      if (std::fabs(q.x() - last.x()) < least_px && std::fabs(q.y() - last.y()) < least_px &&
          i + 1 < line.size())
        continue;
      path.lineTo(q);
      last = q;
    }
    p.drawPath(path);
  }
  if (!lines.lines.empty()) *from = {lines.lines.size() - 1, lines.lines.back().size()};
  p.restore();
}

void DrawFrame(QPainter& p, const Plot& plot, const QString& title, const QString& unit) {
  p.save();
  const QRectF& f = plot.frame;
  p.fillRect(f, kPlotBackground);
  QFont small = p.font();
  small.setPointSizeF(8.5);
  QFont bold = p.font();
  bold.setBold(true);
  p.setFont(small);
  QFontMetrics fm(small);
  // Degrees across, every 45 (every 90 where the plot is narrow).
  const int degree_step = f.width() < 420 ? 90 : 45;
  for (int d = 0; d <= 360; d += degree_step) {
    double x = f.left() + f.width() * d / 360.0;
    p.setPen(QPen(kGridColour, 1));
    p.drawLine(QPointF(x, f.top()), QPointF(x, f.bottom()));
    p.setPen(Qt::black);
    p.drawText(QRectF(x - 30, f.bottom() + 2, 60, fm.height()), Qt::AlignHCenter,
               QString::fromStdString(DegreeLabel(d)));
  }
  // The value up.
  const double step = RoundedUpTickStep(plot.y.hi - plot.y.lo, 5);
  ForEachTick(plot.y, step, [&](double v) {
    QPointF q = plot.Map(0, v);
    p.setPen(QPen(kGridColour, 1));
    p.drawLine(QPointF(f.left(), q.y()), QPointF(f.right(), q.y()));
    p.setPen(Qt::black);
    p.drawText(QRectF(f.left() - 70, q.y() - fm.height() / 2.0, 64, fm.height()),
               Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(TickLabel(v, step)));
  });
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(f);
  p.setFont(bold);
  QFontMetrics bm(bold);
  p.drawText(QPointF(f.left(), f.top() - 6), title);
  p.setFont(small);
  p.drawText(QPointF(f.left() + bm.horizontalAdvance(title) + 8, f.top() - 6), unit);
  p.restore();
}

// The program's position (a green dot on a dashed line across the plot) or the station's motors
// (a black ring). A position beyond the plot's span sits at its edge as an arrow with the value.
void DrawPosition(QPainter& p, const Plot& plot, const GirdlePoint& g, bool focus, bool ring,
                  bool stale = false) {
  p.save();
  const QColor position_colour = stale ? kStaleColour : kPositionColour;
  const double value = focus ? g.focus : g.height;
  QPointF q = plot.Map(NormalisedDegree(g.degree), value);
  const QRectF& f = plot.frame;
  // At an edge the marks are cut by the frame rather than drawn over the tick labels.
  p.setClipRect(f.adjusted(-1, -1, 1, 1));
  int beyond = q.y() < f.top() ? -1 : q.y() > f.bottom() ? 1 : 0;
  if (beyond != 0) q.setY(beyond < 0 ? f.top() : f.bottom());
  if (ring) {
    p.setPen(QPen(kStationColour, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(q, 9, 9);
  } else {
    p.setPen(QPen(position_colour, 1, Qt::DashLine));
    p.drawLine(QPointF(q.x(), f.top()), QPointF(q.x(), f.bottom()));
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(position_colour);
    if (beyond == 0) {
      p.drawEllipse(q, 6, 6);
    } else {
      // An arrow pointing out of the plot, and the value beside it.
      double d = beyond * 12.0;
      QPointF tip(q.x(), q.y());
      QPolygonF arrow{tip, QPointF(q.x() - 8, tip.y() - d), QPointF(q.x() + 8, tip.y() - d)};
      p.drawPolygon(arrow);
      QString text = QString::number(value, 'f', 0);
      QFont bold = p.font();
      bold.setBold(true);
      p.setFont(bold);
      QFontMetrics fm(bold);
      double tx = q.x() + 12;
      if (tx + fm.horizontalAdvance(text) > f.right() - 4)
        tx = q.x() - 12 - fm.horizontalAdvance(text);
      double ty = beyond < 0 ? f.top() + fm.ascent() + 2 : f.bottom() - fm.descent() - 2;
      p.setPen(stale ? kStaleTextColour : kPositionColour.darker(150));
      p.drawText(QPointF(tx, ty), text);
    }
  }
  p.restore();
}

// The legend's entries, in the order shown; every one of them has its room in the layout, shown
// or not, so that the plots keep their size when one appears.
enum class LegendKind { Plan, Marked, HeldOff, Position, Motors };
struct LegendEntry {
  LegendKind kind;
  const char* text;
};
const LegendEntry kLegend[] = {
    {LegendKind::Plan, "planned path (abc.txt)"},       {LegendKind::Marked, "marked so far"},
    {LegendKind::Position, "position (program)"},       {LegendKind::Motors, "motors (station)"},
    {LegendKind::HeldOff, "laser commanded, held off"},  // last: only a dry run shows it
};

// The legend's entries flowed into lines of `width`: each entry's left edge and line.
struct LegendSpot {
  double x;
  int line;
};
std::vector<LegendSpot> FlowLegend(const QFontMetricsF& fm, double width) {
  std::vector<LegendSpot> spots;
  double x = 0;
  int line = 0;
  for (const LegendEntry& e : kLegend) {
    const double entry = kLegendSwatch + 8 + fm.horizontalAdvance(QString::fromUtf8(e.text));
    if (x > 0 && x + entry > width) {
      x = 0;
      ++line;
    }
    spots.push_back({x, line});
    x += entry + kLegendGap;
  }
  return spots;
}

QFont SideFont(const QFont& window_font) {
  QFont base = window_font;
  base.setPointSizeF(10);
  return base;
}

}  // namespace

RunMonitor::Layout RunMonitor::ComputeLayout() const {
  return ComputeLayout(PartKey(kSidePart), PartKey(kKeysPart));
}

RunMonitor::Layout RunMonitor::ComputeLayout(std::string side, std::string keys) const {
  LayoutCache& c = layout_cache_;
  const QSize extra_hint = side_widget_ ? QSize(side_widget_->sizeHint().height(),
                                                side_widget_->minimumSizeHint().height())
                                        : QSize();
  if (!c.valid || c.size != size() || c.extra_hint != extra_hint || !(c.font == font()) ||
      c.side != side || c.keys != keys) {
    c.layout = LayoutAnew();
    c.size = size();
    c.extra_hint = extra_hint;
    c.font = font();
    c.side = std::move(side);
    c.keys = std::move(keys);
    c.valid = true;
  }
  return c.layout;
}

RunMonitor::Layout RunMonitor::LayoutAnew() const {
  Layout l;
  const double w = width(), h = height();
  // The state banner and the STOP button across the top; below them the side column on the
  // right and, left of it, the plots, their legend and the keys.
  const double stop_width = std::min(kStopWidth, w * 0.3);
  l.stop = QRectF(w - stop_width - kMargin, kMargin, stop_width, kBannerHeight);
  l.banner = QRectF(kMargin, kMargin, l.stop.left() - 2 * kMargin, kBannerHeight);
  const double top = l.banner.bottom() + kMargin, bottom = h - kMargin;

  // The side column: the texts as tall as they are, the added widget, the messages the rest.
  const double side_width = w < 800 ? kNarrowSideWidth : kSideWidth;
  const double column = w - side_width - kMargin;
  // The texts take the room of a run's (its progress, the interlock, the station) whatever they
  // show now, so that the commands below stand still as a run starts, ends or a check is shown;
  // only a value wrapped onto more lines moves them.
  const double texts = PaintSidePanel(nullptr, QRectF(column, top, side_width, 0));
  l.side = QRectF(column, top, side_width, std::max(texts, ReservedSideHeight()));
  double y = l.side.bottom() + kMargin;
  if (side_widget_) {
    const double room = bottom - y - kMessagesTitleRoom - kMinimumMessagesHeight - kMargin;
    const double wanted = std::min<double>(side_widget_->sizeHint().height(), room);
    l.extra = QRectF(column, y, side_width,
                     std::max<double>(wanted, side_widget_->minimumSizeHint().height()));
    y = l.extra.bottom() + kMargin;
  }
  l.messages_title = QRectF(column, y, side_width, kMessagesTitleRoom);
  l.messages = QRectF(column, l.messages_title.bottom(), side_width,
                      std::max(0.0, bottom - l.messages_title.bottom()));

  // Left of the column, from the bottom up: the keys, the legend, the plots.
  const double left_width = column - 2 * kMargin;
  const double keys_width = std::min(kKeysWidth, left_width);
  const double keys_height = KeysHeight(keys_width);
  l.keys = QRectF(kMargin, bottom - keys_height, keys_width, keys_height);
  const QFontMetricsF fm(SideFont(font()));
  const double legend_line = fm.height() + 6;
  const double legend_height = (FlowLegend(fm, left_width).back().line + 1) * legend_line;
  l.legend = QRectF(kMargin, l.keys.top() - 6 - legend_height, left_width, legend_height);
  const double left = kMargin + kTickLabelRoom, right = column - 18;
  const double free_height = l.legend.top() - top - 2 * (kPlotTitleRoom + kTickRoom);
  const double upper = free_height * 0.56;
  l.height_plot = QRectF(left, top + kPlotTitleRoom, right - left, upper);
  l.focus_plot = QRectF(left, l.height_plot.bottom() + kTickRoom + kPlotTitleRoom, right - left,
                        free_height - upper);
  return l;
}

RunMonitor::PathState RunMonitor::CurrentPathState() const {
  return {size(),
          devicePixelRatioF(),
          watch_.plan_version(),
          watch_.height_span(),
          watch_.focus_span(),
          watch_.focus_adjust()};
}

RunMonitor::MarksState RunMonitor::CurrentMarksState() const {
  return {watch_.station_marks().generation, watch_.laser_on_stretch().generation};
}

void RunMonitor::RenderPath(const Layout& l) {
  const qreal ratio = devicePixelRatioF();
  path_picture_ = QPixmap(size() * ratio);
  path_picture_.setDevicePixelRatio(ratio);
  path_picture_.fill(kWindowBackground);
  QPainter p(&path_picture_);
  p.setRenderHint(QPainter::Antialiasing);
  QFont base = font();
  base.setPointSizeF(10);
  p.setFont(base);
  const Plot height_plot{l.height_plot, watch_.height_span()},
      focus_plot{l.focus_plot, watch_.focus_span()};
  const bool wide = l.height_plot.width() > 420;
  DrawFrame(p, height_plot,
            wide ? QStringLiteral("Girdle unrolled: Y-Height over the angle")
                 : QStringLiteral("Y-Height over the angle"),
            QStringLiteral("\u00b5m"));
  DrawFrame(p, focus_plot, QStringLiteral("Focus over the angle"),
            wide ? QStringLiteral("\u00b5m (radius + focus adjust)") : QStringLiteral("\u00b5m"));
  for (const Plot* plot : {&height_plot, &focus_plot}) {
    bool focus = plot == &focus_plot;
    DrawnUpTo all;
    // The planned path is drawn once for each size and span, at half a pixel.
    DrawLines(p, *plot, watch_.plan_lines(), focus, focus ? watch_.focus_adjust() : 0, PlanPen(),
              &all, 0.5);
  }
  p.end();
  path_state_ = CurrentPathState();
  path_valid_ = true;
}

void RunMonitor::RenderLayer(const Layout& l) {
  layer_ = path_picture_;  // shared until the marks are drawn on it
  drawn_ = {};
  marks_state_ = CurrentMarksState();
  layer_valid_ = true;
  ExtendLayer(l);
}

void RunMonitor::ExtendLayer(const Layout& l) {
  const std::vector<Stretch> stretches = watch_.Stretches();
  // Nothing new: the picture stays as it is, shared with the path's while no line is marked (a
  // painter on it would copy it).
  bool more = false;
  for (size_t i = 0; i < stretches.size() && i < drawn_.size(); ++i) {
    const GirdleLines& lines = *stretches[i].lines;
    more = more || (!lines.lines.empty() && (lines.lines.size() - 1 > drawn_[i].line ||
                                             lines.lines.back().size() > drawn_[i].point));
  }
  if (!more) return;
  QPainter p(&layer_);
  p.setRenderHint(QPainter::Antialiasing);
  const Plot height_plot{l.height_plot, watch_.height_span()},
      focus_plot{l.focus_plot, watch_.focus_span()};
  for (size_t i = 0; i < stretches.size() && i < drawn_.size(); ++i) {
    const QPen pen = StretchPen(stretches[i].kind);
    DrawnUpTo upper = drawn_[i];
    DrawLines(p, height_plot, *stretches[i].lines, false, 0, pen, &upper);
    DrawLines(p, focus_plot, *stretches[i].lines, true, 0, pen, &drawn_[i]);
  }
}

void RunMonitor::UpdateLayer(const Layout& l) {
  if (!path_valid_ || !(CurrentPathState() == path_state_)) {
    RenderPath(l);
    RenderLayer(l);
  } else if (!layer_valid_ || !(CurrentMarksState() == marks_state_)) {
    RenderLayer(l);
  } else {
    ExtendLayer(l);
  }
}

QRectF RunMonitor::PartRect(const Layout& l, Part part) {
  // A few pixels around each: a text or a pen's edge that stands out of its box is repainted too.
  constexpr double kAround = kMargin / 2;
  QRectF r;
  switch (part) {
    case kBannerPart:
      r = l.banner;
      break;
    case kPlotsPart:
      // The frames, their tick labels and titles, and the marks of the position at their edges.
      r = QRectF(QPointF(0, l.banner.bottom()), QPointF(l.side.left(), l.legend.top()));
      return r.adjusted(0, kAround, -kAround, -kAround / 2);
    case kSidePart:
      r = l.side;
      break;
    case kLegendPart:
      r = l.legend;
      break;
    case kKeysPart:
      r = l.keys;
      break;
    case kPartCount:
      break;
  }
  return r.adjusted(-kAround, -kAround, kAround, kAround);
}

namespace {

// A key's pieces, each closed so that no two different sequences give the same key.
void Put(std::string* key, const std::string& text) {
  *key += text;
  *key += '\0';
}
template <typename T>
void PutValue(std::string* key, const T& value) {
  key->append(reinterpret_cast<const char*>(&value), sizeof value);
}
void PutRows(std::string* key, const std::vector<WatchRow>& rows) {
  for (const WatchRow& r : rows) {
    Put(key, r.label);
    Put(key, r.value);
    *key += static_cast<char>(r.alert + 2 * r.stale);
  }
  *key += '\n';
}
void PutPoint(std::string* key, const GirdlePoint& g) {
  PutValue(key, g.degree);
  PutValue(key, g.height);
  PutValue(key, g.focus);
}

}  // namespace

std::string RunMonitor::PartKey(Part part) const {
  std::string key;
  switch (part) {
    case kBannerPart:
      for (const std::string& name : watch_.state_names()) Put(&key, name);
      break;
    case kPlotsPart: {
      // The frames and the path (their picture's state), how far each marked stretch reaches,
      // and the marks of the positions on top.
      const PathState path = CurrentPathState();
      PutValue(&key, path.plan_version);
      for (const ValueSpan* span : {&path.height, &path.focus}) {
        PutValue(&key, span->lo);
        PutValue(&key, span->hi);
        PutValue(&key, span->set);
      }
      PutValue(&key, path.focus_adjust);
      const MarksState marks = CurrentMarksState();
      PutValue(&key, marks.marks_generation);
      PutValue(&key, marks.sampled_generation);
      for (const Stretch& stretch : watch_.Stretches()) {
        PutValue(&key, stretch.lines->lines.size());
        PutValue(&key,
                 stretch.lines->lines.empty() ? size_t{0} : stretch.lines->lines.back().size());
      }
      GirdlePoint station_at;
      const bool station_known = watch_.StationPosition(&station_at);
      PutValue(&key, station_known);
      if (station_known) PutPoint(&key, station_at);
      PutPoint(&key, watch_.position());
      PutValue(&key, watch_.panel_gone().has_value());
      PutValue(&key, watch_.planned().empty());
      if (watch_.planned().empty()) Put(&key, watch_.plan_status());
      break;
    }
    case kSidePart: {
      PutRows(&key, watch_.RunRows());
      const MarkingProgress& progress = watch_.progress();
      const bool bar = progress.running && progress.total > 0 && !watch_.panel_gone();
      PutValue(&key, bar);
      if (bar) {
        PutValue(&key, progress.record);
        PutValue(&key, progress.total);
      }
      const bool station = watch_.has_station() && !watch_.panel_gone();
      PutValue(&key, station);
      if (station) PutRows(&key, watch_.StationRows());
      break;
    }
    case kLegendPart: {
      bool marked = false, held_off = false;
      for (const Stretch& s : watch_.Stretches())
        (s.kind == StretchKind::Marked ? marked : held_off) = true;
      PutValue(&key, marked);
      PutValue(&key, held_off);
      PutValue(&key, watch_.has_station() && !watch_.panel_gone());
      break;
    }
    case kKeysPart:
      PutRows(&key, watch_.JogRows());
      break;
    case kPartCount:
      break;
  }
  return key;
}

RunMonitor::PartKeys RunMonitor::AllPartKeys() const {
  PartKeys keys;
  for (int i = 0; i < kPartCount; ++i) keys[i] = PartKey(static_cast<Part>(i));
  return keys;
}

void RunMonitor::paintEvent(QPaintEvent* event) {
  // A refresh's repaint comes with what each part shows, worked out just before; a paint Qt asks
  // for (shown, uncovered) works it out here.
  PartKeys own;
  if (!repaint_keys_) own = AllPartKeys();
  const PartKeys& keys = repaint_keys_ ? *repaint_keys_ : own;
  const Layout l = ComputeLayout(keys[kSidePart], keys[kKeysPart]);
  UpdateLayer(l);
  // Only the parts this paint reaches are drawn: no part draws outside its place.
  const QRect reached = event->rect();
  auto reaches = [&](Part part) { return PartRect(l, part).toAlignedRect().intersects(reached); };

  QPainter p(this);
  p.drawPixmap(0, 0, layer_);
  p.setRenderHint(QPainter::Antialiasing);
  QFont base = font();
  base.setPointSizeF(10);
  p.setFont(base);
  QFont bold = base;
  bold.setBold(true);

  if (reaches(kPlotsPart)) {
    const Plot height_plot{l.height_plot, watch_.height_span()},
        focus_plot{l.focus_plot, watch_.focus_span()};
    GirdlePoint station_at;
    const bool station_known = watch_.StationPosition(&station_at);
    for (const Plot* plot : {&height_plot, &focus_plot}) {
      bool focus = plot == &focus_plot;
      if (station_known) DrawPosition(p, *plot, station_at, focus, true);
      DrawPosition(p, *plot, watch_.position(), focus, false, watch_.panel_gone().has_value());
    }
    if (watch_.planned().empty()) {
      p.setPen(kAlertColour);
      p.setFont(bold);
      p.drawText(
          l.height_plot.adjusted(10, 10, -10, -10), Qt::AlignCenter | Qt::TextWordWrap,
          WithPathsKeptWhole(QString::fromStdString("No planned path: " + watch_.plan_status())));
      p.setFont(base);
    }
  }
  if (reaches(kSidePart)) {
    PaintSidePanel(&p, l.side);
    p.setFont(base);  // the legend of keys below is drawn in the base font, whatever row was last
  }
  if (reaches(kLegendPart)) PaintLegend(p, l.legend);
  if (reaches(kBannerPart)) PaintBanner(p, l.banner);
  if (reaches(kKeysPart)) DrawKeys(p, l.keys, keys[kKeysPart]);
  p.setFont(bold);
  p.setPen(Qt::black);
  p.drawText(QPointF(l.messages_title.left(), l.messages_title.bottom() - 6),
             QStringLiteral("Messages (status line)"));
  p.end();

  // What the parts painted whole now show: a refresh repaints those that come to differ.
  const QRegion painted = event->region(), around = DrawingRegion();
  for (int i = 0; i < kPartCount; ++i) {
    const Part part = static_cast<Part>(i);
    if (!((QRegion(PartRect(l, part).toAlignedRect()) & around) - painted).isEmpty()) continue;
    painted_[i] = keys[i];
    painted_valid_[i] = true;
  }
  if ((around - painted).isEmpty()) {
    painted_layout_ = l;
    painted_layout_valid_ = true;
  }
}

// The states side by side, each on its colour; the main state first and widest.
void RunMonitor::PaintBanner(QPainter& p, const QRectF& banner) {
  p.save();
  p.fillRect(banner, kWindowBackground);
  const std::vector<std::string>& names = watch_.state_names();
  QFont font = p.font();
  font.setBold(true);
  double x = banner.left();
  for (size_t i = 0; i < names.size(); ++i) {
    const QString text = QString::fromStdString(names[i]);
    font.setPointSizeF(i == 0 ? 20 : 13);
    QFontMetrics fm(font);
    double room = banner.right() - x;
    double width = std::min(room, fm.horizontalAdvance(text) + 28.0);
    if (i == 0) width = std::min(room, std::max(width, 230.0));
    // Too many for one line: the rest shrink to fit (the main state is never cut).
    if (width < 40) break;
    const QRectF chip(x, banner.top(), width, banner.height());
    const StateColours c = ColoursOf(names[i]);
    p.fillRect(chip, c.back);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, 2));
    p.drawRect(chip.adjusted(1, 1, -1, -1));
    p.setPen(c.text);
    p.setFont(font);
    p.drawText(chip, Qt::AlignCenter | Qt::TextWordWrap, text);
    x += width + 8;
  }
  p.restore();
}

// The command keys and what one press of a jog key moves at the chosen jog step.
// The legend changes only with the jog step: drawn once into a picture, which each refresh
// copies (its forty-odd texts cost more than the rest of a refresh).
void RunMonitor::DrawKeys(QPainter& p, const QRectF& box, const std::string& key) {
  const QSize size = box.toAlignedRect().size() + QSize(1, 1);
  const qreal ratio = devicePixelRatioF();
  if (keys_picture_.isNull() || key != keys_picture_key_ || size != keys_picture_size_ ||
      keys_picture_.devicePixelRatio() != ratio) {
    keys_picture_ = QPixmap(size * ratio);
    keys_picture_.setDevicePixelRatio(ratio);
    keys_picture_.fill(kWindowBackground);
    QPainter kp(&keys_picture_);
    kp.setRenderHints(p.renderHints());
    kp.setFont(p.font());
    PaintKeys(kp, QRectF(QPointF(0, 0), box.size()));
    keys_picture_key_ = key;
    keys_picture_size_ = size;
  }
  p.drawPixmap(box.topLeft(), keys_picture_);
}

// The legend of keys in two columns where the box is wide enough, else in one.
double RunMonitor::KeysHeight(double width) const {
  const QFontMetricsF fm(SideFont(font()));
  const double row_h = fm.height() + 1;
  const size_t keys = std::size(kKeyLegend);
  const size_t rows = width >= kTwoKeyColumnsWidth ? (keys + 1) / 2 : keys;
  return 6 + row_h + 3 + row_h * static_cast<double>(rows) + 6 +
         row_h * static_cast<double>(watch_.JogRows().size()) + 6;
}

void RunMonitor::PaintKeys(QPainter& p, const QRectF& box) {
  p.save();
  QFont base = p.font();
  QFont bold = base;
  bold.setBold(true);
  p.fillRect(box, kSideBackground);
  p.setPen(QPen(QColor(160, 160, 160), 1));
  p.drawRect(box);
  QFontMetrics fm(base);
  const double row_h = fm.height() + 1;
  const bool two_columns = box.width() >= kTwoKeyColumnsWidth;
  double y = box.top() + 6;
  p.setFont(bold);
  p.setPen(Qt::black);
  p.drawText(QPointF(box.left() + 8, y + fm.ascent()),
             two_columns ? QStringLiteral("Keys on the panel (focused button or key labels)")
                         : QStringLiteral("Keys on the panel"));
  y += row_h + 3;
  const double column = box.width() / 2;
  const size_t keys = std::size(kKeyLegend);
  const size_t rows = two_columns ? (keys + 1) / 2 : keys;
  for (size_t i = 0; i < keys; ++i) {
    const double x = box.left() + 8 + (i < rows ? 0 : column);
    const double ry = y + row_h * static_cast<double>(i % rows);
    p.setFont(bold);
    p.drawText(QPointF(x, ry + fm.ascent()), QString::fromUtf8(kKeyLegend[i][0]));
    p.setFont(base);
    p.drawText(QPointF(x + 74, ry + fm.ascent()), QString::fromUtf8(kKeyLegend[i][1]));
  }
  y += row_h * static_cast<double>(rows) + 6;
  for (const WatchRow& r : watch_.JogRows()) {
    p.setPen(QColor(70, 70, 70));
    p.drawText(QPointF(box.left() + 8, y + fm.ascent()), QString::fromStdString(r.label));
    p.setPen(Qt::black);
    p.drawText(QPointF(box.left() + 110, y + fm.ascent()), QString::fromStdString(r.value));
    y += row_h;
  }
  p.restore();
}

double RunMonitor::ReservedSideHeight() const {
  const QFontMetricsF fm(SideFont(font()));
  const double row_h = fm.height() + 2;
  constexpr int kRunRows = 9, kStationRows = 9;  // as a run shows them
  double y = 8 + row_h + 2 + kRunRows * row_h + 6 + 18;
  if (watch_.has_station()) y += row_h + 2 + kStationRows * row_h + 6;
  return y + 2;
}

// The side panel: the run, the position, the station. Without a painter it only measures.
double RunMonitor::PaintSidePanel(QPainter* p, const QRectF& side) const {
  const QFont base = SideFont(font());
  QFont bold = base;
  bold.setBold(true);
  if (p) {
    p->fillRect(side, kSideBackground);
    p->setPen(QPen(QColor(160, 160, 160), 1));
    p->drawRect(side);
  }
  const QFontMetricsF fm(base), bold_metrics(bold);
  const double row_h = fm.height() + 2;
  double y = side.top() + 8;
  const double label_x = side.left() + 10, value_x = side.left() + kValueColumn;
  const double value_w = side.right() - value_x - 8;
  auto heading = [&](const QString& text) {
    if (p) {
      p->setFont(bold);
      p->setPen(Qt::black);
      p->drawText(QPointF(label_x, y + fm.ascent()), text);
    }
    y += row_h + 2;
  };
  auto rows = [&](const std::vector<WatchRow>& list) {
    for (const WatchRow& r : list) {
      const QString value = WithPathsKeptWhole(QString::fromStdString(r.value));
      const QFontMetricsF& vm = r.alert ? bold_metrics : fm;
      // A long value (a point file problem) wraps onto the lines below, up to four, between
      // words, never inside a file name.
      const QRectF box(value_x, y, value_w, row_h * 4);
      const double height =
          vm.horizontalAdvance(value) <= value_w
              ? row_h
              : std::min(vm.boundingRect(box, Qt::TextWordWrap, value).height(), row_h * 4) + 3;
      if (p) {
        p->setPen(QColor(70, 70, 70));
        p->setFont(base);
        p->drawText(QPointF(label_x, y + fm.ascent()), QString::fromStdString(r.label));
        p->setFont(r.alert ? bold : base);
        p->setPen(r.alert ? kAlertColour : r.stale ? kStaleTextColour : QColor(Qt::black));
        if (height == row_h)
          p->drawText(QPointF(value_x, y + fm.ascent()), value);
        else
          p->drawText(QRectF(value_x, y, value_w, height), Qt::TextWordWrap, value);
      }
      y += height;
    }
    y += 6;
  };
  heading(QStringLiteral("Marking run and position"));
  rows(watch_.RunRows());
  const MarkingProgress& progress = watch_.progress();
  if (progress.running && progress.total > 0 && !watch_.panel_gone()) {
    // A bar of the records reached.
    if (p) {
      QRectF bar(label_x, y - 2, side.width() - 20, 12);
      double done = std::clamp(static_cast<double>(progress.record) / progress.total, 0.0, 1.0);
      p->setPen(QPen(QColor(120, 120, 120), 1));
      p->setBrush(Qt::white);
      p->drawRect(bar);
      p->fillRect(QRectF(bar.left(), bar.top(), bar.width() * done, bar.height()), kProgressColour);
    }
    y += 18;
  }
  if (watch_.has_station() && !watch_.panel_gone()) {
    heading(QStringLiteral("Simulated station"));
    rows(watch_.StationRows());
  }
  return y + 2 - side.top();
}

// What the plots' lines and marks mean, flowed across the room under the plots.
void RunMonitor::PaintLegend(QPainter& p, const QRectF& box) const {
  p.save();
  const QFont base = SideFont(font());
  p.setFont(base);
  const QFontMetricsF fm(base);
  const double line_h = fm.height() + 6;
  bool marked = false, held_off = false;
  for (const Stretch& s : watch_.Stretches())
    (s.kind == StretchKind::Marked ? marked : held_off) = true;
  const std::vector<LegendSpot> spots = FlowLegend(fm, box.width());
  for (size_t i = 0; i < spots.size(); ++i) {
    const LegendKind kind = kLegend[i].kind;
    if ((kind == LegendKind::Marked && !marked) || (kind == LegendKind::HeldOff && !held_off) ||
        (kind == LegendKind::Motors && (!watch_.has_station() || watch_.panel_gone())))
      continue;
    const double x = box.left() + spots[i].x, y = box.top() + line_h * spots[i].line;
    const double cy = y + line_h / 2.0;
    p.save();
    if (kind == LegendKind::Position) {
      p.setPen(QPen(Qt::black, 1));
      p.setBrush(kPositionColour);
      p.drawEllipse(QPointF(x + kLegendSwatch / 2, cy), 6, 6);
    } else if (kind == LegendKind::Motors) {
      p.setPen(QPen(kStationColour, 2));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QPointF(x + kLegendSwatch / 2, cy), 8, 8);
    } else {
      p.setPen(kind == LegendKind::Plan     ? PlanPen()
               : kind == LegendKind::Marked ? StretchPen(StretchKind::Marked)
                                            : StretchPen(StretchKind::HeldOff));
      p.drawLine(QPointF(x, cy), QPointF(x + kLegendSwatch, cy));
    }
    p.restore();
    p.setPen(Qt::black);
    p.drawText(QPointF(x + kLegendSwatch + 8, cy - fm.height() / 2 + fm.ascent()),
               QString::fromUtf8(kLegend[i].text));
  }
  p.restore();
}

std::vector<std::pair<std::string, QRect>> RunMonitor::Regions() const {
  const Layout l = ComputeLayout();
  std::vector<std::pair<std::string, QRect>> regions;
  auto region = [&](const char* name, const QRectF& r) {
    if (!r.isEmpty()) regions.emplace_back(name, r.toRect());
  };
  region("banner", l.banner);
  // A plot with its title above it, its value labels left of it and its degree labels below.
  QFont small = font();
  small.setPointSizeF(8.5);
  const double tick_height = QFontMetricsF(small).height() + 2;
  for (const QRectF* plot : {&l.height_plot, &l.focus_plot})
    region(plot == &l.height_plot ? "height plot" : "focus plot",
           plot->adjusted(-kTickLabelRoom, -kPlotTitleRoom, 0, tick_height));
  region("legend", l.legend);
  region("side texts", l.side);
  region("keys", l.keys);
  region("messages title", l.messages_title);
  for (const QObject* child : children()) {
    const auto* widget = qobject_cast<const QWidget*>(child);
    if (widget && widget->isVisibleTo(this))
      regions.emplace_back(widget->objectName().toStdString(), widget->geometry());
  }
  return regions;
}

RunMonitor::StateColours RunMonitor::ColoursOfState(const std::string& name) {
  return ColoursOf(name);
}

double RunMonitor::Contrast(const QColor& a, const QColor& b) {
  auto luminance = [](const QColor& c) {
    auto linear = [](double v) {
      return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QString RunMonitor::WithPathsKeptWhole(const QString& text) {
  constexpr QChar kWordJoiner(0x2060);
  QString kept;
  kept.reserve(text.size() * 2);
  for (QChar c : text) {
    if (c == QLatin1Char('\\') || c == QLatin1Char('/')) {
      kept += kWordJoiner;
      kept += c;
      kept += kWordJoiner;
    } else {
      kept += c;
    }
  }
  return kept;
}

}  // namespace gm
