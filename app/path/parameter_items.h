// The values of a parameter file (16 value/label pairs) as girdlemark-path needs them, read
// without touching the machine state: MaxPointGap for densifying, the axis scales and inversion
// flags for turning the station's marks back into microns and degrees.
#pragma once

#include <array>
#include <string>

#include "core/loose.h"

namespace gm::path_tool {

struct ParameterItems {
  std::array<Loose, 17> value;  // value[1] to value[16], as read (numbers, text or empty)
  const Loose& MaxPointGap() const { return value[14]; }
  const Loose& HeightStepsPerMicron() const { return value[8]; }
  const Loose& FocusStepsPerMicron() const { return value[9]; }
  const Loose& RotInvert() const { return value[10]; }
  const Loose& HeightInvert() const { return value[11]; }
  const Loose& FocusInvert() const { return value[12]; }
};

// Reads the 32 items with the item reader. A missing file or a file of fewer than 32 items
// raises RuntimeError naming the file and the item.
ParameterItems ReadParameterItems(const std::string& path);

}  // namespace gm::path_tool
