// The port contract: the five routines of the two port-access libraries, as the routines call
// them, and the backend interface behind them. Exactly one backend serves the process; it is
// chosen once at start (the simulated station unless told otherwise). Every call reaches it
// through the port layer's laser interlock (laser_interlock.h), which passes everything unchanged
// until the laser is held off: for the dry run from the start, else from a termination signal on.
// The routines mark the writes of each latch pass as one sequence, so that the re-latch of that
// hold-off never comes in between.
//
// All calls are made on the user-interface thread, never block beyond the byte transfer and
// report no failure to the caller except by raising a RuntimeError (a device that cannot be
// used). Port numbers are I/O-space addresses; values are bytes unless said otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace gm {

// The register block of a PC's first parallel port (0x378): data, status, control.
constexpr int32_t kFirstParallelPortBase = 888;

class PortBackend {
 public:
  virtual ~PortBackend() = default;

  // win2.dll out(port, value): puts the byte `value` on I/O port `port` before returning.
  virtual void Out(int16_t port, int16_t value) = 0;
  // win2.dll outw(port, value): one 16-bit write; low byte at `port`, high byte at `port` + 1.
  virtual void OutW(int32_t port, int32_t value) = 0;
  // win2.dll inpb(port): the byte now on `port`, in the low byte of the result.
  virtual int32_t InpB(int32_t port) = 0;
  // ut1.dll input_byte(1): the switch word of the switch card (bit 0 height, bit 4 focus,
  // 0 = switch closed).
  virtual int16_t InputByte(int16_t which) = 0;
  // ut1.dll outpor(769, value): puts the output byte on port 769.
  virtual void OutPor(int16_t port, int16_t value) = 0;

  // Tells the backend where the register block sits (data at `base`, status at `base` + 1,
  // control at `base` + 2) once the port file has been read. Backends that address registers
  // by their role (ppdev, the simulated station) need it; others ignore it. A backend whose
  // device is not the register block at `base` raises RuntimeError, ending the start-up.
  virtual void AttachRegisterBlock(int32_t base) { (void)base; }

  // The open device a process of its own (the guard, guard.h) can write the same registers
  // through: its kind and descriptor. None for a backend that lives in this process only.
  struct SharedDevice {
    enum class Kind { None, Ppdev, DevPort } kind = Kind::None;
    int fd = -1;
  };
  virtual SharedDevice Device() const { return {}; }
};

// Makes `backend` the one the library routines call, behind a new laser interlock that watches
// the register block at `starting_base` until one is attached. Called once at start (and by
// tests).
void InstallPortBackend(std::shared_ptr<PortBackend> backend,
                        int32_t starting_base = kFirstParallelPortBase);
// The backend as the routines reach it (the interlock in front of the one installed); a simulated
// station with default settings when none was installed.
PortBackend& CurrentPortBackend();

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

// The writes of one latch pass (or of the switch reading) form a sequence; sequences may nest.
void BeginLatchSequence();
void EndLatchSequence();
class LatchSequence {
 public:
  LatchSequence() { BeginLatchSequence(); }
  ~LatchSequence() { EndLatchSequence(); }
  LatchSequence(const LatchSequence&) = delete;
  LatchSequence& operator=(const LatchSequence&) = delete;
};

// The library routines, with the argument widths the callers convert to. Each first polls for a
// termination signal (termination.h), starts the guard process when one is owed (guard_link.h)
// and beats its heartbeat.
void out(int16_t port, int16_t value);
void outw(int32_t port, int32_t value);
int32_t inpb(int32_t port);
int16_t input_byte(int16_t which);
void outpor(int16_t port, int16_t value);

}  // namespace gm
