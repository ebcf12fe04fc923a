// The motion of a marking run's phases outside its segments: the rotation offset, the
// positioning on the first record, the laser switched for the path, the return by the step
// counters and the final rotation. The run makes them, and its count runs the same routines.
#pragma once

#include <functional>

#include "core/loose.h"
#include "marking/segment_plan.h"

namespace gm {

// The rotation offset: applied (forward) before the run, taken back after it.
void OffsetMove(bool apply);
// The positioning, one axis after the other; `before_axis` (when set) is told each axis first.
// A STOP from the console, or an Esc typed on the panel meanwhile, ends it before its next step,
// and one found after its last step still ends it before the laser comes on: false, and `steps`
// then holds the steps each axis made.
bool PositioningMove(SegmentSteps* steps, const std::function<void(int axis)>& before_axis);
void ZeroStepCounters();
// The laser on for the path: the bit, four latch cycles, `shown` (when set), then the dwell.
void SwitchLaserOnForPath(const std::function<void()>& shown);
// The laser bit at its off level, pushed out by `latch_cycles` latch cycles.
void SwitchLaserOffLatched(int latch_cycles);
// Undoes the path by the step counters: height, focus, then the rotation within one turn. With
// `stopped` set, it ends before the next step once that says so: false then (the counters hold
// what is left).
bool ReturnByCounters(const std::function<bool()>& stopped = nullptr);
// The spindle's last turn of the run: `turn` signed half-steps, ending as the return ends;
// returns the signed half-steps made.
Loose FinalRotation(const Loose& turn, const std::function<bool()>& stopped = nullptr);

}  // namespace gm
