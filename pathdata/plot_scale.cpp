// Spans, tick steps and tick labels of the plots.
#include "pathdata/plot_scale.h"

#include <algorithm>

#include "core/loose.h"
#include "core/number_forms.h"

namespace gm {

// Gathers the range of the finite values, picks round tick steps and words the labels.
void ValueSpan::Take(double v) {
  if (!std::isfinite(v)) return;
  // The first value replaces the initial zeros, which would otherwise stay inside the span.
  if (!set) lo = hi = v;
  lo = std::min(lo, v);
  hi = std::max(hi, v);
  set = true;
}

double RoundedUpTickStep(double span, int count) {
  double raw = span / count;
  double power = std::pow(10.0, std::floor(std::log10(raw)));
  // Span 70, count 5: raw 14 exceeds 10, so the step is 20.
  for (double m : {1.0, 2.0, 5.0})
    if (raw <= m * power) return m * power;
  return 10 * power;
}

double NearestTickStep(double span, int count) {
  double raw = span / count;
  double power = std::pow(10.0, std::floor(std::log10(raw)));
  double norm = raw / power;
  // Raw 14 has norm 1.4 and gives 10: seven intervals for a count of 5.
  return (norm < 1.5 ? 1 : norm < 3 ? 2 : norm < 7 ? 5 : 10) * power;
}

std::string TickLabel(double v, double step) {
  if (std::fabs(v) < step * 1e-6) v = 0;
  // A step of 0.05 gives ceil(1.3), so 2 decimals.
  int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step)));
  return LabelForm(RoundHalfEven(v, decimals));
}

std::string DegreeLabel(int degree) {
  return std::to_string(degree) + "\u00b0";
}

}  // namespace gm
