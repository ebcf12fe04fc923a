// The deviation of marks from the planned path: the plan's height and focus at a mark's degree,
// the spindle's way between records (across 0/360, the other way only beyond 270 degrees), the
// nearest of several passes, and the largest and RMS deviation over a run.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pathdata/mark_deviation.h"

namespace gm::test {
namespace {

TEST(MarkDeviationTest, TheMarkLessThePlanAtItsDegree) {
  struct Case {
    const char* what;
    std::vector<GirdlePoint> plan;
    GirdlePoint mark;
    bool found;
    double height, focus;
  };
  const std::vector<GirdlePoint> ramp{{10, 0, 1000}, {20, 100, 1000}, {30, 100, 1200}};
  const std::vector<Case> cases{
      {"between two records", ramp, {15, 60, 1000}, true, 10, 0},
      {"on the next segment", ramp, {25, 80, 1130}, true, -20, 30},
      {"on a record", ramp, {20, 100, 1000}, true, 0, 0},
      {"before the first record", ramp, {9.5, 0, 1000}, false, 0, 0},
      {"beyond the last record", ramp, {30.5, 100, 1200}, false, 0, 0},
      {"a mark a turn on", ramp, {375, 60, 1000}, true, 10, 0},
      {"across 0/360, before it", {{350, 0, 0}, {10, 200, 0}}, {355, 50, 0}, true, 0, 0},
      {"across 0/360, after it", {{350, 0, 0}, {10, 200, 0}}, {5, 140, 0}, true, -10, 0},
      // 200 degrees on: the spindle turns directly, not the shorter way back.
      {"directly up to 270", {{0, 0, 0}, {200, 200, 0}}, {100, 100, 0}, true, 0, 0},
      {"not the shorter way", {{0, 0, 0}, {200, 200, 0}}, {300, 0, 0}, false, 0, 0},
      // 300 degrees on: 60 degrees back, through 330.
      {"the other way beyond 270", {{0, 0, 0}, {300, 300, 0}}, {330, 150, 0}, true, 0, 0},
      {"not the long way", {{0, 0, 0}, {300, 300, 0}}, {100, 0, 0}, false, 0, 0},
      // The path passes 75 degrees twice (height 0, then 250): the nearer pass counts.
      {"the nearer of two passes",
       {{0, 0, 0}, {100, 0, 0}, {50, 500, 0}},
       {75, 400, 0},
       true,
       150,
       0},
      // A move of height alone at 10 degrees: the mark lies on it.
      {"on a move at one degree",
       {{10, 0, 0}, {10, 100, 0}, {20, 100, 0}},
       {10, 40, 0},
       true,
       0,
       0},
      {"one record has no line", {{10, 0, 0}}, {10.5, 0, 0}, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlanDeviation plan(c.plan);
    MarkOffset offset;
    ASSERT_EQ(plan.Measure(c.mark, &offset), c.found);
    if (!c.found) continue;
    EXPECT_NEAR(offset.height, c.height, 1e-9);
    EXPECT_NEAR(offset.focus, c.focus, 1e-9);
  }
}

TEST(MarkDeviationTest, LargestAndRmsOverTheMarks) {
  PlanDeviation plan({{10, 0, 1000}, {20, 100, 1000}, {30, 100, 1200}});
  for (const GirdlePoint& mark : {GirdlePoint{15, 60, 1000}, GirdlePoint{25, 80, 1130},
                                  GirdlePoint{400, 0, 0}, GirdlePoint{12, 20, 996}})
    plan.Take(mark);
  // Deviations (height, focus): (10, 0), (-20, 30), (0, -4); the mark at 400 (40) degrees is
  // beside.
  const DeviationSummary s = plan.Summary();
  EXPECT_EQ(s.measured, 3);
  EXPECT_EQ(s.beside, 1);
  EXPECT_DOUBLE_EQ(s.height.largest, 20);
  EXPECT_DOUBLE_EQ(s.height.mark.degree, 25);
  EXPECT_DOUBLE_EQ(s.height.plan, 100);
  EXPECT_DOUBLE_EQ(s.height.rms, std::sqrt(500.0 / 3));
  EXPECT_DOUBLE_EQ(s.focus.largest, 30);
  EXPECT_DOUBLE_EQ(s.focus.mark.degree, 25);
  EXPECT_DOUBLE_EQ(s.focus.plan, 1100);
  EXPECT_DOUBLE_EQ(s.focus.rms, std::sqrt(916.0 / 3));

  const DeviationSummary none = PlanDeviation({{0, 0, 0}, {10, 0, 0}}).Summary();
  EXPECT_EQ(none.measured, 0);
  EXPECT_EQ(none.height.rms, 0);
}

}  // namespace
}  // namespace gm::test
