// The handlers of the focus adjustment box Text4.
#pragma once

#include <string>

namespace gm {

// Change of Text4's text: a number strictly between -1000 and 1000 becomes FocusAdjust (as the
// text typed); anything else is ignored.
void Text4Changed(const std::string& text);
// A character typed into Text4: Enter (13) moves the focus to Command1.
void Text4KeyPress(int char_code);

}  // namespace gm
