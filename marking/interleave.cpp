// The lead choice, the intervals and the steps a following axis makes in the loop.
#include "marking/interleave.h"

#include <cmath>

namespace gm {

namespace {

AxisPlan Plan(int axis, const AxisMove& move) {
  return {axis, move.n, move.direction};
}

Loose Interval(const Loose& lead_count, const Loose& total) {
  if (lead_count == 0 || total == 0) return 0;
  return Round(lead_count / total, 0);
}

}  // namespace

Interleave PlanInterleave(const SegmentSteps& steps) {
  const AxisMove& rotation = steps.rotation;
  const AxisMove& height = steps.height;
  const AxisMove& focus = steps.focus;
  // Each test that holds overrides the one before.
  Interleave plan;
  if (focus.n >= rotation.n && focus.n >= height.n) {
    plan.lead = Plan(3, focus);
    plan.second = Plan(2, height);
    plan.third = Plan(1, rotation);
  }
  if (height.n >= rotation.n && height.n >= focus.n) {
    plan.lead = Plan(2, height);
    plan.second = Plan(1, rotation);
    plan.third = Plan(3, focus);
  }
  if (rotation.n >= height.n && rotation.n >= focus.n) {
    plan.lead = Plan(1, rotation);
    plan.second = Plan(2, height);
    plan.third = Plan(3, focus);
  }
  plan.interval2 = Interval(plan.lead.count, plan.second.count);
  plan.interval3 = Interval(plan.lead.count, plan.third.count);
  return plan;
}

}  // namespace gm
