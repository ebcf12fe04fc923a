// A parameter file for tests: the 16 values with labels, one pair a line.
#pragma once

#include <array>
#include <string>

namespace gm::test {

struct ParaValues {
  // LaserDwell, MarkDelay, RotDelay, HeightDelay, FocusDelay, HeightHomeValue, FocusHomeValue,
  // HeightStepsPerMicron, FocusStepsPerMicron, RotInvert, HeightInvert, FocusInvert,
  // RotOffsetSteps, MaxPointGap, LaserInverted, ManualControlEnabled
  std::array<std::string, 16> items{"0",   "0", "0", "0", "0", "-2500", "1800", "2",
                                    "0.5", "0", "0", "0", "0", "100",   "0",    "1"};
};

// The text of para.txt for `values`.
std::string ParaText(const ParaValues& values = {});

}  // namespace gm::test
