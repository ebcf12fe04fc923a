// The girdle geometry both pictures of the path share: degrees of one turn and the edge of the
// unrolled girdle, the station's half-steps in the machine's units, and the plots' tick steps,
// ticks and labels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pathdata/girdle_geometry.h"
#include "pathdata/plot_scale.h"
#include "pathdata/station_units.h"

namespace gm::test {
namespace {

TEST(GirdleGeometryTest, DegreesOfOneTurnAndTheEdgeBetweenThem) {
  struct Degree {
    double in, out;
  };
  for (const Degree& c : {Degree{-90, 270}, Degree{720.5, 0.5}, Degree{360, 0}, Degree{-1e-15, 0},
                          Degree{359.5, 359.5}}) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(NormalisedDegree(c.in), c.out);
  }
  struct Edge {
    double from, to, turn;
  };
  for (const Edge& c : {Edge{350, 10, 360}, Edge{10, 350, -360}, Edge{0, 180, 0},
                        Edge{0, 180.5, -360}, Edge{100, 200, 0}}) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    EXPECT_EQ(EdgeTurn(c.from, c.to), c.turn);
  }
}

TEST(GirdleGeometryTest, StationHalfStepsInTheMachinesUnits) {
  StationScale scale;
  scale.steps_per_unit = {kHalfStepsPerDegree, 2, 0.5};
  scale.sign = {-1, 1, -1};
  const StationCalibration calibration{{10, 100, 3000}, {80, 0, 10}};
  // 72 half-steps of the spindle counted (8 more carry the rotation offset), turned back by the
  // invert flag; 20 half-steps up at 2 a micron; 10 down on an inverted focus at half a micron.
  GirdlePoint p = StationToMachine(scale, calibration, {160, 20, 0}, 8);
  EXPECT_NEAR(p.degree, 10 - 72 / kHalfStepsPerDegree, 1e-12);
  EXPECT_DOUBLE_EQ(p.height, 110);
  EXPECT_DOUBLE_EQ(p.focus, 3020);
  // At the calibration point itself, there; an axis without a scale stays put.
  scale.steps_per_unit[1] = 0;
  p = StationToMachine(scale, calibration, {80, 500, 10});
  EXPECT_NEAR(p.degree, 10, 1e-12);
  EXPECT_EQ(p.height, 100);
  EXPECT_NEAR(p.focus, 3000, 1e-12);
}

TEST(PlotScaleTest, TheTwoTickStepRules) {
  struct Case {
    double span, rounded_up, nearest;
  };
  for (const Case& c : {Case{23, 5, 5}, Case{60, 20, 10}, Case{1000, 200, 200}, Case{7.5, 2, 2},
                        Case{36, 10, 10}, Case{0.3, 0.1, 0.05}}) {
    SCOPED_TRACE(c.span);
    EXPECT_DOUBLE_EQ(RoundedUpTickStep(c.span, 5), c.rounded_up);
    EXPECT_DOUBLE_EQ(NearestTickStep(c.span, 5), c.nearest);
  }
}

TEST(PlotScaleTest, TicksFromTheFirstMultipleUpToTheTopAndTheirLabels) {
  ValueSpan span;
  span.Take(-7);
  span.Take(20);
  std::vector<std::string> labels;
  ForEachTick(span, 10, [&](double v) { labels.push_back(TickLabel(v, 10)); });
  EXPECT_EQ(labels, (std::vector<std::string>{"0", "10", "20"}));

  // Heights of 1e17 microns: a step of 2 no longer changes the value; the ticks end.
  ValueSpan far;
  far.Take(1e17);
  far.Take(1e17 + 16);
  int ticks = 0;
  ForEachTick(far, 2, [&](double) { ++ticks; });
  EXPECT_LE(ticks, kMostTicks);
  struct Label {
    double v, step;
    std::string text;
  };
  for (const Label& c : {Label{2.5, 0.5, "2.5"}, Label{0.1 + 0.2, 0.1, "0.3"}, Label{1e-12, 5, "0"},
                         Label{-1000, 200, "-1000"}, Label{12345675, 5, "12345675"}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TickLabel(c.v, c.step), c.text);
  }
}

}  // namespace
}  // namespace gm::test
