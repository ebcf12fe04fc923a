// The segments' step counts, carried or rounded each by itself: the planner's counts, and a
// round girdle densified at 20 microns marked on the simulated station, where the motors must
// stand at every record as planned (carried) or where today's literal sums put them
// (per-segment).
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/record_writer.h"
#include "marking/marking_run.h"
#include "marking/point_records.h"
#include "marking/run_settings.h"
#include "marking/segment_plan.h"
#include "pathdata/point_files.h"
#include "support/marking_fixture.h"

namespace gm::test {
namespace {

const double kStepsPerDegree = 1600.0 / 360.0;

struct PlanCase {
  const char* name;
  SegmentRounding rounding;
  std::vector<std::array<double, 3>> records;  // degree, height, focus
  std::vector<std::array<int, 3>> steps;       // signed s of rotation, height, focus per segment
};

class SegmentPlannerTest : public MarkingTest, public ::testing::WithParamInterface<PlanCase> {};

TEST_P(SegmentPlannerTest, GivesEverySegmentItsSignedCounts) {
  const PlanCase& c = GetParam();
  const StepScales scales{Loose(1600) / Loose(360), 0.5, 0.25};
  auto point = [](const std::array<double, 3>& r) { return Point(r[2], r[1], r[0]); };
  SegmentPlanner planner(c.rounding, point(c.records[0]));
  ASSERT_EQ(c.steps.size() + 1, c.records.size());
  for (size_t i = 1; i < c.records.size(); ++i) {
    const SegmentSteps s = planner.Next(point(c.records[i]), scales);
    const AxisMove* moves[3] = {&s.rotation, &s.height, &s.focus};
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_EQ(moves[axis]->s.ToDouble(), c.steps[i - 1][axis])
          << "segment " << i << " axis " << axis + 1;
      EXPECT_EQ(moves[axis]->n.ToDouble(), std::abs(c.steps[i - 1][axis]));
      EXPECT_EQ(moves[axis]->direction, c.steps[i - 1][axis] > 0 ? 0 : 1);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SegmentPlannerTest,
    ::testing::Values(
        // Half a step each time: lost every time by itself (ties to even), carried it adds up.
        PlanCase{"HalvesPerSegment",
                 SegmentRounding::PerSegment,
                 {{0, 0, 0}, {0, 1, 2}, {0, 2, 4}, {0, 3, 6}},
                 {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        PlanCase{"HalvesCarried",
                 SegmentRounding::Carried,
                 {{0, 0, 0}, {0, 1, 2}, {0, 2, 4}, {0, 3, 6}},
                 {{0, 0, 0}, {0, 1, 1}, {0, 1, 1}}},
        // 10 to 350 and 340 to 20 go the other way round (beyond 270 degrees); carried, the
        // spindle ends 10 degrees past the first record: 44.4 steps, 44.
        PlanCase{"OtherWayPerSegment",
                 SegmentRounding::PerSegment,
                 {{10, 0, 0}, {350, 0, 0}, {340, 0, 0}, {20, 0, 0}},
                 {{-89, 0, 0}, {-44, 0, 0}, {178, 0, 0}}},
        PlanCase{"OtherWayCarried",
                 SegmentRounding::Carried,
                 {{10, 0, 0}, {350, 0, 0}, {340, 0, 0}, {20, 0, 0}},
                 {{-89, 0, 0}, {-44, 0, 0}, {177, 0, 0}}},
        // 360 to 0 is no turn either way.
        PlanCase{"FullTurnBack",
                 SegmentRounding::Carried,
                 {{0, 0, 0}, {180, 0, 0}, {360, 0, 0}, {0, 0, 0}},
                 {{800, 0, 0}, {800, 0, 0}, {0, 0, 0}}}),
    [](const ::testing::TestParamInfo<PlanCase>& named) { return named.param.name; });

// A round girdle of 3.2 mm radius with a wave of 60 microns, four times round, in 36 points,
// densified at 20 microns as "Get Data and MARK" does.
class RoundGirdleTest : public MarkingTest {
 protected:
  void SetUp() override {
    MarkingTest::SetUp();
    m().HeightStepsPerMicron = 0.2;
    m().FocusStepsPerMicron = Loose(2);
    const std::string abc1 = scratch + "/abc1.txt", abc3 = scratch + "/abc3.txt";
    {
      RecordWriter writer(abc1);
      for (int i = 0; i < 36; ++i) {
        const double a = 2 * M_PI * i / 36;
        writer.WriteRecordOfNumbers(std::nearbyint(3200 * std::cos(a)),
                                    std::nearbyint(350 + 60 * std::sin(4 * a)),
                                    std::nearbyint(3200 * std::sin(a)));
      }
      writer.Close();
    }
    DensifyPath(abc1, abc3, Loose(20));
    ConvertToPolar(abc3, PointFilePath());
    ReadEveryRecord(PointFilePath(), [&](long, const PolarValues& r) {
      records.push_back(r);
      return std::string();
    });
  }

  // Marks the girdle; the motors' half-steps from where they stood at the first record, at
  // every record reached.
  std::vector<std::array<double, 3>> Mark(SegmentRounding rounding) {
    CurrentMarkingRunSettings().rounding = rounding;
    std::vector<std::array<double, 3>> at;
    OnShowPosition([&] {
      at.push_back({static_cast<double>(Pos(SimAxis::Rotation)),
                    static_cast<double>(Pos(SimAxis::Height)),
                    static_cast<double>(Pos(SimAxis::Focus))});
    });
    RunMarking();
    EXPECT_TRUE(MarkingRunProblem().empty()) << MarkingRunProblem();
    EXPECT_TRUE(station->faults().empty());
    at.resize(records.size());
    const std::array<double, 3> first = at[0];
    for (auto& a : at) a = {a[0] - first[0], a[1] - first[1], a[2] - first[2]};
    return at;
  }

  // The planned position of record k in half-steps from the first record: the degrees unrolled
  // the way the spindle turns (the other way beyond 270 degrees).
  std::vector<std::array<double, 3>> Planned() const {
    std::vector<std::array<double, 3>> planned;
    double unrolled = 0;
    for (size_t k = 0; k < records.size(); ++k) {
      if (k > 0) {
        double d = records[k].angle - records[k - 1].angle;
        if (std::nearbyint(std::abs(d) * kStepsPerDegree) > 1200) d -= d > 0 ? 360 : -360;
        unrolled += d;
      }
      planned.push_back({unrolled * kStepsPerDegree, (records[k].height - records[0].height) * 0.2,
                         (records[k].radius - records[0].radius) * 2});
    }
    return planned;
  }

  // How far the motors stand off the plan at the end of the path and at worst on the way.
  static void Report(const char* mode, const std::vector<std::array<double, 3>>& at,
                     const std::vector<std::array<double, 3>>& planned) {
    std::array<double, 3> worst{};
    for (size_t k = 0; k < at.size(); ++k)
      for (int axis = 0; axis < 3; ++axis)
        worst[axis] = std::max(worst[axis], std::abs(at[k][axis] - planned[k][axis]));
    const auto& end = at.back();
    const auto& end_planned = planned.back();
    std::printf(
        "%s, %zu records: at the end the spindle %+g half-steps (%+.1f degrees) off, the height "
        "%+g steps, the focus %+g steps; worst on the way %g, %g, %g\n",
        mode, at.size(), end[0] - end_planned[0], (end[0] - end_planned[0]) / kStepsPerDegree,
        end[1] - end_planned[1], end[2] - end_planned[2], worst[0], worst[1], worst[2]);
  }

  std::vector<PolarValues> records;
};

TEST_F(RoundGirdleTest, CarriedEveryRecordIsReachedAndThePathCloses) {
  ASSERT_EQ(records.size(), 913u);
  const auto at = Mark(SegmentRounding::Carried);
  const auto planned = Planned();
  for (size_t k = 0; k < at.size(); ++k)
    for (int axis = 0; axis < 3; ++axis)
      ASSERT_LE(std::abs(at[k][axis] - planned[k][axis]), 0.5 + 1e-6)
          << "record " << k + 1 << " axis " << axis + 1;
  // The last record repeats the first: one whole turn on, height and focus back where they were.
  EXPECT_EQ(at.back(), (std::array<double, 3>{1600, 0, 0}));
  Report("carried", at, planned);
}

TEST_F(RoundGirdleTest, PerSegmentTheMotorsStandAtTheSumsOfTheRoundedSegments) {
  const auto at = Mark(SegmentRounding::PerSegment);
  std::array<double, 3> sum{};
  for (size_t k = 1; k < at.size(); ++k) {
    const PolarValues &from = records[k - 1], &to = records[k];
    double d = to.angle - from.angle;
    double n = std::nearbyint(std::abs(d) * kStepsPerDegree);
    double s = std::nearbyint(d * kStepsPerDegree);
    if (n > 1200) s = s > 0 ? n - 1600 : 1600 - n;
    sum[0] += s;
    sum[1] += std::nearbyint((to.height - from.height) * 0.2);
    sum[2] += std::nearbyint((to.radius - from.radius) * 2);
    ASSERT_EQ(at[k], sum) << "record " << k + 1;
  }
  Report("per-segment", at, Planned());
}

}  // namespace
}  // namespace gm::test
