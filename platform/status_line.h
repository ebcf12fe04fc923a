// The status line of MarkingPanel, Label7: made visible with a caption and repainted at once, so
// that the text shows even inside an operation that does not yield.
#pragma once

#include <string>

namespace gm {

void ShowStatus(const std::string& caption);

}  // namespace gm
