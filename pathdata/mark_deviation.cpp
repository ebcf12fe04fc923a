// The deviation of the marks from the planned path.
#include "pathdata/mark_deviation.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace gm {

namespace {

constexpr int kBins = 360;
// A segment that turns no further than this lies at one degree (a move of height or focus only).
constexpr double kSameDegree = 1e-9;

// The signed turn from one record's degree to the next: directly up to 270 degrees, the other
// way round beyond.
double SpindleTurn(double from, double to) {
  double change = to - from;
  if (change > 270) change -= 360;
  if (change < -270) change += 360;
  return change;
}

int BinOf(double degree) {
  return static_cast<int>(std::floor(NormalisedDegree(degree))) % kBins;
}

}  // namespace

PlanDeviation::PlanDeviation(std::vector<GirdlePoint> records) : bins_(kBins) {
  for (GirdlePoint& r : records) r.degree = NormalisedDegree(r.degree);
  for (size_t i = 0; i + 1 < records.size(); ++i) {
    const GirdlePoint& a = records[i];
    const GirdlePoint& b = records[i + 1];
    segments_.push_back(
        {a, SpindleTurn(a.degree, b.degree), b.height - a.height, b.focus - a.focus});
    const double lo = std::min(a.degree, a.degree + segments_.back().turn);
    const double hi = std::max(a.degree, a.degree + segments_.back().turn);
    for (double d = std::floor(lo); d <= hi; d += 1) bins_[BinOf(d)].push_back(i);
  }
}

void PlanDeviation::Offer(const Segment& s, double degree, const GirdlePoint& mark, bool* found,
                          MarkOffset* best) const {
  double t;
  if (std::fabs(s.turn) <= kSameDegree) {
    if (std::fabs(degree - s.from.degree) > kSameDegree) return;
    // All of the segment lies at the mark's degree: its place nearest the mark.
    const double length = s.height_change * s.height_change + s.focus_change * s.focus_change;
    t = length == 0 ? 0
                    : ((mark.height - s.from.height) * s.height_change +
                       (mark.focus - s.from.focus) * s.focus_change) /
                          length;
    t = std::clamp(t, 0.0, 1.0);
  } else {
    t = (degree - s.from.degree) / s.turn;
    if (t < 0 || t > 1) return;
  }
  const MarkOffset offset{mark.height - (s.from.height + t * s.height_change),
                          mark.focus - (s.from.focus + t * s.focus_change)};
  const double distance = offset.height * offset.height + offset.focus * offset.focus;
  if (!*found || distance < best->height * best->height + best->focus * best->focus) {
    *best = offset;
    *found = true;
  }
}

bool PlanDeviation::Measure(const GirdlePoint& mark, MarkOffset* offset) const {
  const double degree = NormalisedDegree(mark.degree);
  bool found = false;
  for (size_t i : bins_[BinOf(degree)]) {
    // A segment may run past 0/360 on either side: the mark's degree a turn away as well.
    for (double turn : {0.0, 360.0, -360.0})
      Offer(segments_[i], degree + turn, mark, &found, offset);
  }
  return found;
}

void PlanDeviation::Tally::Take(const GirdlePoint& mark, double value, double deviation) {
  squares += deviation * deviation;
  if (std::fabs(deviation) > largest.largest) {
    largest.largest = std::fabs(deviation);
    largest.mark = mark;
    largest.plan = value - deviation;
  }
}

void PlanDeviation::Take(const GirdlePoint& mark) {
  MarkOffset offset;
  if (!Measure(mark, &offset)) {
    ++beside_;
    return;
  }
  ++measured_;
  GirdlePoint at = mark;
  at.degree = NormalisedDegree(mark.degree);
  height_.Take(at, at.height, offset.height);
  focus_.Take(at, at.focus, offset.focus);
}

DeviationSummary PlanDeviation::Summary() const {
  DeviationSummary s;
  s.measured = measured_;
  s.beside = beside_;
  auto axis = [&](const Tally& t) {
    AxisDeviation a = t.largest;
    a.rms = measured_ == 0 ? 0 : std::sqrt(t.squares / static_cast<double>(measured_));
    return a;
  };
  s.height = axis(height_);
  s.focus = axis(focus_);
  return s;
}

}  // namespace gm
