// Point files beyond what the conversions can make, found by the fuzzers (their inputs are in
// fuzz/regressions/point_files/): a radius beyond the number range, a path without end.
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "core/loose.h"
#include "fault_fixture.h"
#include "marking/point_records.h"
#include "pathdata/point_files.h"

namespace gm::test {
namespace {

// The radius squares the coordinates: a point beyond about 1.3e154 microns would get the radius
// "INF", which the marking run refuses as "not three numbers". The conversion says so itself.
TEST_F(FaultTest, ConvertToPolarWritesNoInfiniteRadius) {
  const std::string input = WriteFile("abc3.txt", " 11e192 \r 111 1");
  const std::string output = scratch + "/abc.txt";
  bool raised = false;
  try {
    ConvertToPolar(input, output);
  } catch (const RuntimeError& e) {
    raised = true;
    EXPECT_NE(e.Report().find("abc3.txt"), std::string::npos) << e.Report();
  }
  if (!raised) {
    EXPECT_EQ(PointFileProblem(output), "") << ReadFile(output);
  }
}

// In a child process: exits 0 when DensifyPath raises, 1 when it returns, and is ended by an
// alarm when it runs for more than 20 s; its files cannot grow beyond 64 MB.
void DensifyInBoundedChild(const std::string& input, const std::string& output) {
  ::alarm(20);
  std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit size = {64 << 20, 64 << 20};
  ::setrlimit(RLIMIT_FSIZE, &size);
  try {
    DensifyPath(input, output, Loose(1));
  } catch (const RuntimeError&) {
    std::_Exit(0);
  }
  std::_Exit(1);
}

// Two points 2e9 microns apart with a largest point gap of 1 ask for 2e9 points (60 GB, hours):
// the densify refuses such a path with an error instead of writing it.
TEST_F(FaultTest, DensifyPathRefusesAPathWithoutEnd) {
  const std::string input = WriteFile("abc1.txt", " 0  0  0 \r\n 2000000000  0  0 \r\n");
  const std::string output = scratch + "/abc3.txt";
  EXPECT_EXIT(DensifyInBoundedChild(input, output), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace gm::test
