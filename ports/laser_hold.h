// The laser hold-off of the port layer (ports.h): the routines that keep the laser bit at its
// off level on its way to the machine, for a signal, the dry run, a frame, a STOP or a lost
// guard, and what the latches last took. Defined with the port routines.
#pragma once

#include <cstdint>
#include <functional>

namespace gm {

// Whether the laser's off level is bit 6 set, asked at every byte held off (the polarity can be
// read again while the program runs). Until set: bit 6 clear.
void SetLaserOffLevel(std::function<bool()> off_level_bit_set);
// From now on, for the rest of the process, every output byte reaches the machine with the laser
// bit at its off level; and the latches take what they hold with the laser off, at once or, in
// a latch sequence, as soon as it ends.
void HoldLaserOff();
bool LaserHeldOff();
// One run with the laser held off (a frame): every output byte reaches the machine with the laser
// bit at its off level until EndRunLaserHold, which leaves a hold for good (HoldLaserOff, the dry
// run) standing. A laser the latches hold on when the hold begins is latched off at once. Holds
// nest: a frame begun inside a frame ends the hold only with the outer one.
void BeginRunLaserHold();
void EndRunLaserHold();
// The off level's rule as set (bit 6 set or clear), asked now.
bool LaserOffLevelBitSet();
// The re-latch HoldLaserOff still owes, made now even inside a sequence (the process ends and
// the sequence will not go on).
void CompleteLaserHoldOff();
// Whether a re-latch is still owed to the last HoldLaserOff (it came inside a sequence).
bool LaserReLatchOwed();
// Monotonic clock, in nanoseconds, of the first output latch after the last HoldLaserOff; 0 until
// then.
int64_t LaserHeldOffAtNs();

// A stop asked while the laser fires at the port: the latches take what they hold with the laser
// off, at once or at the end of the latch sequence in progress, and every output byte goes with
// the laser off until the routines send one with the laser off themselves (their own laser off
// ends it). True when the laser was on at the port and is now held; nothing happens while the
// last output byte latched had the laser off.
bool HoldLaserOffUntilOff();
// The guard process has ended: the latches take what they hold with the laser off, at once or at
// the end of the latch sequence in progress, and every output byte goes with the laser off until
// EndLaserHoldWithoutGuard (a new guard answers and the operation stopped has ended); should the
// routines still ask for the laser on then, until they send it off themselves.
void HoldLaserOffWithoutGuard();
void EndLaserHoldWithoutGuard();
bool LaserHeldUntilOff();
// What the latches last took as sent to the machine (-1 while none) and the output latches so far.
int LatchedOutputByte();
int LatchedMotorByte();
uint64_t OutputLatches();

}  // namespace gm
