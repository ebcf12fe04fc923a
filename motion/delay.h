// Delay: the system's only timing means, a busy-wait count-down of n x 1000 + 1 passes, each
// pass held to a set pass time by the monotonic clock (or left free-running), and the setting of
// that pass time shared by the programs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/loose.h"

namespace gm {

// The pass time of every computer unless told otherwise, in nanoseconds: within the free-running
// passes of the computers the delay counts were tuned on (0.4 to 3 ns from one start to the
// next), and slow enough that a computer of today keeps it in every start. Also as text, for the
// programs' help.
#define GM_DEFAULT_PASS_TIME_NS 1
#define GM_DEFAULT_PASS_TIME_TEXT GM_DELAY_TEXT_OF(GM_DEFAULT_PASS_TIME_NS)
#define GM_DELAY_TEXT_OF(value) GM_DELAY_TEXT(value)
#define GM_DELAY_TEXT(value) #value
constexpr double kDefaultPassTimeNs = GM_DEFAULT_PASS_TIME_NS;
// The longest pass time that can be set (a pass of a second); longer ones are refused.
constexpr double kLongestPassTimeNs = 1e9;

// Sets the time one pass lasts, in nanoseconds (0 < ns <= kLongestPassTimeNs), or 0 for the
// free-running count-down that reads no clock. Takes effect at the next Delay.
void SetPassTime(double nanoseconds);
// Called once per pass time set, from inside a Delay, when this computer counts too slowly to
// keep it: after half a second of Delays timed in stretches of 4000 passes or more, even the
// fastest stretch took `fastest_ns` > `set_ns` a pass. Delays then last as long as their passes.
using SlowPassNotice = void (*)(double fastest_ns, double set_ns);
void OnPassTimeNotKept(SlowPassNotice notice);
// The pass time in use; 0 when the count-down runs free.
double PassTime();
// Reads a pass-time option: "raw" (0) or a number of nanoseconds, fractions allowed. False for
// anything else, with `nanoseconds` untouched.
bool ParsePassTime(const std::string& text, double* nanoseconds);
// The time of one pass of the bare count-down on this computer, in nanoseconds: the fastest of a
// few short runs, so that a passing disturbance does not count. Takes about a millisecond.
double MeasureBarePassTime();

// Counts t = n x 1000 down to -1. The product must fit 32 bits (overflow before any waiting);
// a negative n waits no pass. Lasts the passes times the pass time, or as long as the passes
// take when they are slower; never sleeps, never yields.
void Delay(int32_t n);
// The same, with a loose count converted to 32 bits (ties to even) at the call.
void Delay(const Loose& n);

// Passes of the count-down loop made since the process started (for tests and benchmarks).
uint64_t DelayPasses();
// Delay calls made since the process started, and an action run at the start of the Delay call
// numbered `delay_number` (counted as DelayCalls counts them), once, before its first pass; what
// it asks of the panel is looked at there at once. A null action clears it. For scripts of
// operator input, which give a command at a given Delay.
uint64_t DelayCalls();
void SetDelayAlarm(uint64_t delay_number, std::function<void()> action);

}  // namespace gm
