// OPEN findings of the fuzzers in code this folder does not own, kept as disabled regression
// tests until the owning routines are mended (run with --gtest_also_run_disabled_tests). Their
// inputs are also in fuzz/regressions/point_files/open-*.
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

// ConvertToPolar squares the coordinates: a point beyond about 1.3e154 microns gets the radius
// "INF", which the marking run then refuses as "not three numbers". The conversion should say so
// itself, naming the record.
TEST_F(FaultTest, DISABLED_OpenFindingConvertToPolarWritesNoInfiniteRadius) {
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

// DensifyPath puts no bound on the points it inserts: two points 2e9 microns apart with a largest
// point gap of 1 ask for 2e9 points (60 GB, hours), and a full disk does not stop the loop either,
// since the writer reports only when the file is closed. The densify should refuse such a path
// with a clear error.
TEST_F(FaultTest, DISABLED_OpenFindingDensifyPathRefusesAPathWithoutEnd) {
  const std::string input = WriteFile("abc1.txt", " 0  0  0 \r\n 2000000000  0  0 \r\n");
  const std::string output = scratch + "/abc3.txt";
  EXPECT_EXIT(DensifyInBoundedChild(input, output), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace gm::test
