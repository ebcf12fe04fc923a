// The motion rules of the marking run: paced single-axis moves, the interleaved three-axis move
// from record to record, laser switching and the reaction to a stop request.
#pragma once

#include "core/loose.h"

namespace gm {

struct PathPoint {
  Loose focus;   // microns: the record's radius plus FocusAdjust
  Loose height;  // microns
  Loose degree;  // degrees
};

// count times: Delay(MarkDelay), StepAxis(axis, direction), Delay(MarkDelay). No yield.
void PacedSteps(int axis, int direction, const Loose& count);
// Moves from `previous` to `next`: lead axis with the most steps, the other two interleaved,
// a yield and stop poll per lead step, then the corrections of the second and third axes.
void MoveSegment(const PathPoint& previous, const PathPoint& next);
// Puts bit 6 of OutputBits at the laser's on or off level (polarity by LaserInverted).
void SetLaserBit(bool on);
// Stop request seen: status text, laser off, four latch cycles, indicator hidden.
void InterruptSequence();

}  // namespace gm
