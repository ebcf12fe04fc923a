// The memory the panel shares with its guard process (guard.h): what the guard needs to latch the
// laser off on its own, kept current by the panel, and the machine trace's unwritten tail. Both
// processes attach the same shared memory; the panel writes, the guard reads. Every field the guard
// reads as a whole is one lock-free atomic word or a pair of slots switched by one, so that a
// panel killed between two stores leaves a state the guard can use as it stands.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace gm {

// How the output byte reaches the output latch.
enum class OutputRoute : uint8_t {
  None = 0,           // nothing latched yet: nothing to switch off
  RegisterBlock = 1,  // data register at the base, latched on a falling control bit 1
  Port769 = 2,        // port mode 0: the output latch is port 769 itself
};

// What the latches last took, as the interlock saw it, in one word: bits 0-15 the register block's
// base, 16-23 the motor byte, 24 set when there is one, 32-39 the output byte, 40-41 the route, 42
// set when the laser's off level is bit 6 set, 43 set while the port layer holds the laser off.
struct LatchWord {
  int32_t base = 0;
  int motor_byte = -1;  // -1 while the motor latch took none
  int output_byte = 0;
  OutputRoute route = OutputRoute::None;
  bool off_level_bit_set = false;
  bool held_off = false;

  uint64_t Pack() const;
  static LatchWord Unpack(uint64_t word);
  // The output byte with the laser bit at its off level.
  int OutputOff() const;
  // Whether the output byte, as the pass latches it, fires the laser.
  bool LaserActive() const;
};

// The kind of device the guard writes to: the simulated station lives in the panel only.
enum class GuardDevice : int32_t { None = 0, Ppdev = 1, DevPort = 2 };

// Where the machine trace's bytes stand: [0, committed) are in the file; then `deferred` bytes
// kept in `deferred_bytes` while a laser hold-off let nothing be written; then the stdio buffer's
// complete lines [pending_begin, pending_end).
struct TraceTail {
  int64_t committed = 0;
  bool committed_ends_line = true;  // the file's last byte is a line end (or it is empty)
  int64_t deferred = 0;
  int64_t pending_begin = 0;
  int64_t pending_end = 0;
};

struct GuardPage {
  static constexpr uint32_t kMagic = 0x67756172;   // "guar"
  static constexpr size_t kTraceBuffer = 1 << 16;  // the trace's stdio buffer
  static constexpr size_t kDeferredBuffer = 1 << 17;

  uint32_t magic = kMagic;
  GuardDevice device = GuardDevice::None;
  std::atomic<uint64_t> latch{0};  // LatchWord::Pack
  std::atomic<uint64_t> beats{0};  // the panel's heartbeat
  TraceTail tail_slots[2];
  std::atomic<uint32_t> tail_slot{0};  // which of tail_slots holds the current state
  alignas(64) char trace_buffer[kTraceBuffer];
  char deferred_bytes[kDeferredBuffer];

  TraceTail Tail() const { return tail_slots[tail_slot.load(std::memory_order_acquire) & 1]; }
  // Writes the other slot, then switches to it.
  void SetTail(const TraceTail& tail);
};

static_assert(std::atomic<uint64_t>::is_always_lock_free, "the page needs lock-free words");

// A new shared page (its shared-memory id in *id), gone once no process has it attached; null on
// failure, errno set.
GuardPage* CreateGuardPage(int* id);
// The page of an id made by CreateGuardPage; null when it is not one.
GuardPage* MapGuardPage(int id);

}  // namespace gm
