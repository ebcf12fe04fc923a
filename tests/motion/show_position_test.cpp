// ShowPosition: one correction each way, the labels, the repaint.
#include <gtest/gtest.h>

#include "motion/show_position.h"
#include "support/station_fixture.h"

namespace gm::test {
namespace {

// Sets the machine's position fields, calls ShowPosition, then reads back the stored degree, the
// toolkit's captions and its repaint count. The table-driven cases cover the degree; a single test
// covers all three labels.
struct DegreeCase {
  double before;
  double after;
  const char* label;
};

class ShowPositionTest : public StationTest, public ::testing::WithParamInterface<DegreeCase> {};

TEST_P(ShowPositionTest, BringsTheDegreeTowardsOneTurnAtMostOnceEachWay) {
  const DegreeCase& c = GetParam();
  m().CurDegree = Loose::Real(c.before);
  ShowPosition();
  EXPECT_DOUBLE_EQ(m().CurDegree.ToDouble(), c.after);
  EXPECT_EQ(toolkit->Caption(ControlId::Label1), c.label);
}

INSTANTIATE_TEST_SUITE_P(
    Degrees, ShowPositionTest,
    ::testing::Values(DegreeCase{-90, 270, "270"}, DegreeCase{370, 10, "10"},
                      DegreeCase{-400, -40, "-40"}, DegreeCase{720, 360, "360"},
                      DegreeCase{359.5, -0.5, "-0.5"}, DegreeCase{-0.5, -0.5, "-0.5"},
                      DegreeCase{359, 359, "359"}, DegreeCase{0, 0, "0"},
                      DegreeCase{0.5, 0.5, "0.5"}, DegreeCase{360.1, 0.1, "0.1"},
                      DegreeCase{-359.9, 0.1, "0.1"}));

TEST_F(ShowPositionTest, PutsTheThreePositionsOnTheirLabelsAndRepaintsAtOnce) {
  m().CurDegree = 12;
  // Far outside one turn, so a degree-style correction here would show as -9640.
  m().CurHeight = -10000;
  m().CurFocus = Loose();  // empty shows as an empty caption
  // Taken just before the call, so repaints made earlier do not count.
  int repaints = toolkit->repaints();
  ShowPosition();
  EXPECT_EQ(toolkit->Caption(ControlId::Label1), "12");
  EXPECT_EQ(toolkit->Caption(ControlId::Label2), "-10000");
  EXPECT_EQ(toolkit->Caption(ControlId::Label3), "");
  EXPECT_EQ(toolkit->repaints(), repaints + 1);
  EXPECT_TRUE(m().CurHeight == -10000);  // only the degree is corrected
}

}  // namespace
}  // namespace gm::test
