// The step counts of the positioning and of every segment, rounded per segment or carried.
#include "marking/segment_plan.h"

#include "core/machine_state.h"

namespace gm {

namespace {

AxisMove SignedMove(const Loose& s) {
  return {s, Abs(s), s > 0 ? 0 : 1};
}

AxisMove LinearMove(const Loose& from, const Loose& to, const Loose& steps_per_micron) {
  AxisMove move;
  move.s = Round((to - from) * steps_per_micron, 0);
  move.n = Round(Abs(to - from) * steps_per_micron, 0);
  move.direction = move.s > 0 ? 0 : 1;
  return move;
}

// The steps from where an axis stands (`at`, half-steps from the first record) to its planned
// position `planned` (in the axis's units from the first record); `at` moves there.
AxisMove CarriedMove(const Loose& planned, const Loose& scale, Loose* at) {
  const Loose target = Round(planned * scale, 0);
  const AxisMove move = SignedMove(target - *at);
  *at = target;
  return move;
}

}  // namespace

bool ParseSegmentRounding(const std::string& text, SegmentRounding* rounding) {
  if (text == "per-segment") {
    *rounding = SegmentRounding::PerSegment;
  } else if (text == "carried") {
    *rounding = SegmentRounding::Carried;
  } else {
    return false;
  }
  return true;
}

StepScales StepScalesOfMachine() {
  const MachineState& m = Machine();
  return {m.StepsPerDegree, m.HeightStepsPerMicron, m.FocusStepsPerMicron};
}

SegmentSteps LiteralSteps(const PathPoint& from, const PathPoint& to, const StepScales& scales) {
  return {RotationMove(from.degree, to.degree, scales.per_degree),
          LinearMove(from.height, to.height, scales.height_per_micron),
          LinearMove(from.focus, to.focus, scales.focus_per_micron)};
}

SegmentPlanner::SegmentPlanner(SegmentRounding rounding, const PathPoint& first)
    : rounding_(rounding), first_(first), previous_(first) {}

SegmentSteps SegmentPlanner::Next(const PathPoint& record, const StepScales& scales) {
  const PathPoint from = previous_;
  previous_ = record;
  if (rounding_ == SegmentRounding::PerSegment) return LiteralSteps(from, record, scales);

  // The rule still chooses the way round; a segment taken the other way plans a turn less (or
  // more) than the degrees say.
  bool other_way = false;
  RotationMove(from.degree, record.degree, scales.per_degree, &other_way);
  if (other_way) turns_ = turns_ + (record.degree - from.degree > 0 ? -1 : 1);
  SegmentSteps steps;
  steps.rotation =
      CarriedMove(record.degree - first_.degree + turns_ * 360, scales.per_degree, &rotation_at_);
  steps.height = CarriedMove(record.height - first_.height, scales.height_per_micron, &height_at_);
  steps.focus = CarriedMove(record.focus - first_.focus, scales.focus_per_micron, &focus_at_);
  return steps;
}

}  // namespace gm
