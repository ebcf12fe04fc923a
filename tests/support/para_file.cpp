// The test parameter file.
#include "support/para_file.h"

namespace gm::test {

// Values and labels are paired by index alone, so `kLabels` must keep the order of
// ParaValues::items. With the defaults the first line is "0 Laser dwell" and the sixth "-2500
// Height home".
std::string ParaText(const ParaValues& values) {
  static const char* const kLabels[16] = {"Laser dwell",
                                          "Mark delay",
                                          "Rotation delay",
                                          "Height delay",
                                          "Focus delay",
                                          "Height home",
                                          "Focus home",
                                          "Height steps per micron",
                                          "Focus steps per micron",
                                          "Rotation invert",
                                          "Height invert",
                                          "Focus invert",
                                          "Rotation offset",
                                          "Max point gap",
                                          "Laser inverted",
                                          "Manual control"};
  std::string text;
  // The values are strings copied as they stand, so a test can also write text that is no number.
  // Every line ends in CR LF, the last one included.
  for (int i = 0; i < 16; ++i) text += values.items[i] + " " + kLabels[i] + "\r\n";
  return text;
}

}  // namespace gm::test
