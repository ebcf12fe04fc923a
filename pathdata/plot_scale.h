// The scales of the plots of the marking path: the span of values an upright axis shows, the
// step of its ticks and the ticks' labels, and the labels of the degrees across.
#pragma once

#include <cmath>
#include <string>

namespace gm {

// A range of values on a plot's upright axis.
struct ValueSpan {
  double lo = 0, hi = 0;
  bool set = false;
  // Widens the span to hold `v`; a value that is not finite is left out.
  void Take(double v);
  bool Holds(const ValueSpan& other) const {
    return set && other.set && other.lo >= lo && other.hi <= hi;
  }
  // Where `v` lies: 0 at lo, 1 at hi.
  double Fraction(double v) const { return (v - lo) / (hi - lo); }
  bool operator==(const ValueSpan& o) const { return lo == o.lo && hi == o.hi && set == o.set; }
  bool operator!=(const ValueSpan& o) const { return !(*this == o); }
};

// Tick steps of 1, 2 or 5 times a power of ten for about `count` ticks over `span`. The run
// monitor rounds span / count up to such a step, so it never shows more than `count` intervals;
// the path preview takes the one nearest to it (below 1.5, 3 and 7 of its power of ten).
double RoundedUpTickStep(double span, int count);
double NearestTickStep(double span, int count);

// Calls visit(v) for every multiple of `step` from lo up to hi. Far from 0 a step can be too
// small to change a double (values of 1e17 and more): the ticks end there instead of repeating
// one value for ever, and never more than kMostTicks are drawn.
constexpr int kMostTicks = 1000;
template <typename Visit>
void ForEachTick(const ValueSpan& span, double step, Visit visit) {
  if (!(step > 0)) return;
  int drawn = 0;
  for (double v = std::ceil(span.lo / step) * step; v <= span.hi && drawn < kMostTicks; ++drawn) {
    visit(v);
    const double next = v + step;
    if (next <= v) break;
    v = next;
  }
}

// A tick's label: as many decimals as the step has, and a value a hair off 0 shown as 0.
std::string TickLabel(double v, double step);
// "45°" (UTF-8).
std::string DegreeLabel(int degree);

}  // namespace gm
