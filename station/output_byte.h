// The station's fixed facts of its outputs and its spindle, named once for every folder: the
// output byte's bits, the half-step patterns of a four-coil motor and the spindle's half-steps
// per turn.
#pragma once

#include <array>
#include <cstdint>

namespace gm {

// The output byte: bits 0 to 3 the spindle motor's coil pattern, bits 4 to 7 the machine outputs.
constexpr int32_t kCoilBits = 15;
constexpr int32_t kCameraViewBit = 16;  // bit 4: camera view, 1 = on
constexpr int32_t kVacuumBit = 32;      // bit 5: vacuum, 1 = off
constexpr int32_t kLaserBit = 64;       // bit 6: laser, its on level set by LaserInverted
constexpr int32_t kLightsBit = 128;     // bit 7: lights, 1 = off

// The coil patterns of the half-step cycle in phase order (the motor byte's high nibble takes
// each times 16).
constexpr std::array<int32_t, 8> kHalfStepPatterns = {3, 2, 6, 4, 12, 8, 9, 1};

// The spindle turns once in 1600 half-steps.
constexpr int32_t kHalfStepsPerTurn = 1600;

}  // namespace gm
