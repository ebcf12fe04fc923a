// How far what the station marked lies from the planned path. The plan is the line the spindle
// takes from each record to the next: the height and the focus change linearly with the degree,
// and the spindle turns directly for a change of up to 270 degrees, the other way round beyond
// (as RotationMove turns it). The deviation of a mark, per axis, is its height (focus) less the
// plan's height (focus) at the mark's degree; where the plan passes that degree more than once,
// the place nearest the mark (height and focus together) counts. A mark at a degree the plan
// never reaches has no deviation.
#pragma once

#include <cstddef>
#include <vector>

#include "pathdata/girdle_geometry.h"

namespace gm {

// The deviation of one mark, in microns (mark less plan).
struct MarkOffset {
  double height = 0;
  double focus = 0;
};

// One axis over all the marks measured: the largest deviation (its size, the mark where it lies
// and the plan's value of the axis there) and the root of the mean of the squared deviations, in
// microns.
struct AxisDeviation {
  double largest = 0;
  GirdlePoint mark;  // its degree in 0 up to 360
  double plan = 0;   // the plan's height (focus) at the mark's degree
  double rms = 0;
};

struct DeviationSummary {
  long measured = 0;  // marks with a deviation
  long beside = 0;    // marks at a degree the plan does not reach
  AxisDeviation height, focus;
};

class PlanDeviation {
 public:
  // The records of the plan in their order (degrees of one turn, microns).
  explicit PlanDeviation(std::vector<GirdlePoint> records);

  // The deviation of `mark` (its degree taken modulo 360); false when the plan does not reach
  // its degree.
  bool Measure(const GirdlePoint& mark, MarkOffset* offset) const;

  // Measures `mark` and counts it in the summary.
  void Take(const GirdlePoint& mark);
  DeviationSummary Summary() const;

 private:
  struct Segment {
    GirdlePoint from;
    double turn;  // signed degrees from `from` to the next record
    double height_change, focus_change;
  };
  struct Tally {
    AxisDeviation largest;
    double squares = 0;
    void Take(const GirdlePoint& mark, double value, double deviation);
  };
  void Offer(const Segment& s, double degree, const GirdlePoint& mark, bool* found,
             MarkOffset* best) const;

  std::vector<Segment> segments_;
  std::vector<std::vector<size_t>> bins_;  // per whole degree: the segments that reach it
  long measured_ = 0, beside_ = 0;
  Tally height_, focus_;
};

}  // namespace gm
