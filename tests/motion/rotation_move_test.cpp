// RotationMove: the direct way up to 270 degrees, the other way beyond.
#include <gtest/gtest.h>

#include "motion/rotation_move.h"
#include "support/station_fixture.h"

namespace gm::test {
namespace {

struct MoveCase {
  double from, to;
  int s, n, direction;
};

class RotationMoveTest : public StationTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(RotationMoveTest, GivesTheSignedCountTheSizeAndTheDirection) {
  const MoveCase& c = GetParam();
  m().StepsPerDegree = Loose(1600) / Loose(360);
  AxisMove move = RotationMove(Loose::Real(c.from), Loose::Real(c.to));
  EXPECT_EQ(move.s.ToDouble(), c.s);
  EXPECT_EQ(move.n.ToDouble(), c.n);
  EXPECT_EQ(move.direction, c.direction);
}

INSTANTIATE_TEST_SUITE_P(
    Turns, RotationMoveTest,
    ::testing::Values(MoveCase{10, 350, -89, 89, 1},    // 1511 steps: the other way round
                      MoveCase{0, 270, 1200, 1200, 0},  // 270 degrees still direct
                      MoveCase{0, 271, -396, 396, 1},   // 1204 steps: the other way
                      MoveCase{360, 0, 0, 0, 1},        // a whole turn is no move
                      MoveCase{90, 0, -400, 400, 1},    // park from 90
                      MoveCase{200, 0, -889, 889, 1},   // direct, not the 711 the other way
                      MoveCase{300, 0, 267, 267, 0},    // 1333 back becomes 267 forward
                      MoveCase{0.1, 0, 0, 0, 1},        // less than half a step
                      MoveCase{0, -300, 267, 267, 0},   // the sign flips the same way
                      MoveCase{45, 90, 200, 200, 0}));

}  // namespace
}  // namespace gm::test
