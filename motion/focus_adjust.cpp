// The focus adjustment box Text4: its change and key handlers.
#include "motion/focus_adjust.h"

#include "core/loose.h"
#include "core/machine_state.h"
#include "core/number_reading.h"
#include "status/status_block.h"
#include "toolkit/controls.h"
#include "toolkit/toolkit.h"

namespace gm {

namespace {
constexpr int kEnter = 13;
}  // namespace

void Text4Changed(const std::string& text) {
  double whole;
  if (!ParseWholeNumber(text, &whole)) return;  // not a number as a whole: ignored
  double value = LeadingNumber(text);
  // Strictly inside (-1000, 1000); the text is kept as typed, not its value.
  if (value > -1000 && value < 1000) Machine().FocusAdjust = Loose::Text(text);
  // No routine event follows a keystroke: the console sees the adjustment now.
  PublishStatus();
}

void Text4KeyPress(int char_code) {
  // Enter only hands the focus to "&Park"; it does not park.
  if (char_code == kEnter) MoveFocus(ControlId::Command1);
}

}  // namespace gm
