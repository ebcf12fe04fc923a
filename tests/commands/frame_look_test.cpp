// A frame on the panel: its status line says that it frames with the laser held off, and the
// LASER ON indicator never shows, while a marking run of the same path shows both as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commands/command_fixture.h"
#include "panel/commands/button_clicks.h"
#include "panel/commands/frame_resume.h"
#include "toolkit/toolkit.h"

namespace gm::test {
namespace {

class FrameLookTest : public CommandTest {};

bool Holds(const std::vector<std::string>& history, const std::string& entry) {
  return std::find(history.begin(), history.end(), entry) != history.end();
}

TEST_F(FrameLookTest, AFrameShowsNoLaserOnAndSaysTheLaserIsHeldOff) {
  m().CurHeight = -500;
  m().CurFocus = 1000;
  WriteFile(DrivePath("c:\\tesk3d\\abc.txt"), " 1000 -500  0 \r\n 1000 -500  9 \r\n");
  const struct {
    const char* name;
    void (*start)();
    bool frame;
  } cases[] = {{"frame", FrameButtonClick, true}, {"run", Command6Click, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t captions_from = toolkit->CaptionHistory(ControlId::Label7).size();
    const size_t indicator_from = toolkit->History(ControlId::Label6).size();
    bool shown_during = false;
    AtYield(1, [&] { shown_during = toolkit->Visible(ControlId::Label6); });
    c.start();
    const auto& all_captions = toolkit->CaptionHistory(ControlId::Label7);
    const std::vector<std::string> captions(all_captions.begin() + captions_from,
                                            all_captions.end());
    const auto& all_indicator = toolkit->History(ControlId::Label6);
    const std::vector<std::string> indicator(all_indicator.begin() + indicator_from,
                                             all_indicator.end());
    ASSERT_EQ(captions.back(), "Marking OVER");
    EXPECT_EQ(Holds(captions, "Marking in Progress... LASER ON!!!  "), !c.frame);
    EXPECT_EQ(Holds(captions, "Framing in Progress... LASER HELD OFF"), c.frame);
    EXPECT_EQ(Holds(indicator, "<shown>"), !c.frame);
    EXPECT_EQ(shown_during, !c.frame);
    EXPECT_FALSE(toolkit->Visible(ControlId::Label6));
  }
}

}  // namespace
}  // namespace gm::test
