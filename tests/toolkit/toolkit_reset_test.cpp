// The reset between tests leaves none of the status line's flags behind: a test that ended on an
// error, or asked for the next status to count as one, does not colour the next test's status.
#include <gtest/gtest.h>

#include <memory>

#include "support/process_globals.h"
#include "toolkit/headless_toolkit.h"
#include "toolkit/toolkit.h"

namespace gm {
namespace {

TEST(ToolkitResetTest, TheResetForgetsTheStatusLinesErrorFlags) {
  test::ResetProcessGlobals();
  InstallToolkit(std::make_shared<HeadlessToolkit>());
  const uint64_t fresh = StatusLineChanges();
  NextStatusIsError();
  SetCaption(ControlId::Label7, "Homing Interrupted - Stopped");
  ASSERT_TRUE(StatusLineShowsError());
  NextStatusIsError();  // asked, never used

  test::ResetProcessGlobals();
  InstallToolkit(std::make_shared<HeadlessToolkit>());
  EXPECT_FALSE(StatusLineShowsError());
  EXPECT_EQ(StatusLineChanges(), fresh);
  SetCaption(ControlId::Label7, "Ready");
  EXPECT_FALSE(StatusLineShowsError());
  test::ResetProcessGlobals();
}

}  // namespace
}  // namespace gm
