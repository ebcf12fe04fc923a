// The motion rules of the marking run: paced single-axis moves, the interleaved three-axis move
// from record to record, laser switching and the reaction to a stop request.
#pragma once

#include <functional>

#include "core/loose.h"
#include "marking/path_point.h"
#include "marking/segment_plan.h"

namespace gm {

// count times: Delay(MarkDelay), StepAxis(axis, direction), Delay(MarkDelay). No yield.
void PacedSteps(int axis, int direction, const Loose& count);
// The same, ending before the next step once `stopped` says so (asked before every step, after
// its leading pace); returns the steps made.
Loose PacedStepsUntil(int axis, int direction, const Loose& count,
                      const std::function<bool()>& stopped);
// Makes one segment's steps: lead axis with the most steps, the other two interleaved, a yield
// and stop poll per lead step, then the corrections of the second and third axes. Returns the
// spindle's half-steps a stop request left undone (signed as the planned s: 0 unless the spindle
// led and was cut short).
Loose MoveSegment(const SegmentSteps& steps);
// Puts bit 6 of OutputBits at the laser's on or off level (polarity by LaserInverted).
void SetLaserBit(bool on);
// Stop request seen: status text, laser off, four latch cycles, indicator hidden.
void InterruptSequence();

}  // namespace gm
