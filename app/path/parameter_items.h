// The values of a parameter file (16 value/label pairs) as girdlemark-path needs them, read
// without touching the machine state: MaxPointGap for densifying, the axis scales and inversion
// flags for turning the station's marks back into microns and degrees.
#pragma once

#include <string>

#include "core/loose.h"
#include "core/parameter_file.h"

namespace gm::path_tool {

struct ParameterItems {
  ParameterValues values;  // as the station reads them (item 12 a 16-bit integer)
  const Loose& MaxPointGap() const { return values.Item(kItemMaxPointGap); }
  const Loose& HeightStepsPerMicron() const { return values.Item(kItemHeightStepsPerMicron); }
  const Loose& FocusStepsPerMicron() const { return values.Item(kItemFocusStepsPerMicron); }
  const Loose& RotInvert() const { return values.Item(kItemRotInvert); }
  const Loose& HeightInvert() const { return values.Item(kItemHeightInvert); }
  const Loose& FocusInvert() const { return values.Item(kItemFocusInvert); }
};

// Reads the 32 items with the station's reader. A missing file, a file of fewer than 32 items
// or an item 12 that is no 16-bit number raises RuntimeError naming the file and the item.
ParameterItems ReadParameterItems(const std::string& path);

}  // namespace gm::path_tool
