// The panel's side of its guard process (guard.h): starts it right before the first port call
// reaches the machine, keeps the shared page current (the latch pass about to be made, the
// heartbeat) and says the goodbye word at a clean close. Without ArmGuard (tests, the other
// programs) there is no guard and every call here does nothing.
//
// No laser without its guard: a thread of the panel waits on the connection. When it closes
// without the goodbye (the guard was killed), the thread starts a new guard and wakes the event
// loop; the user-interface thread notices the loss at its next port call, look of a Delay or
// wake-up, holds the laser off at the port at once and asks the operation in progress to stop as
// the console's STOP does. The laser is allowed again once a new guard answers and that operation
// has ended (TakeGuardBack); until then the laser stays held off at the port.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "guard/guard_page.h"
#include "ports/shared_guard_page.h"

namespace gm {

// The guard is started, as `executable --guard ...`, at the next port call (once per process).
// The port backend installed then gives the device it shares with the guard.
void ArmGuard(std::string executable);
// The process id of the guard now watching, 0 while none does.
int GuardPid();

// Where the link to the guard stands.
enum class GuardLinkState {
  Unarmed,      // no guard is wanted (tests, the other programs): the laser is not bound to one
  Watching,     // a guard answers
  Restarting,   // the guard ended; a new one is being started
  Unavailable,  // the guard ended and none could be started
};
GuardLinkState CurrentGuardLinkState();
// The laser may be switched on: no guard is wanted, or one answers and the user-interface thread
// has taken that in.
bool LaserAllowedByGuard();
// Once the operation a lost guard stopped has ended (the caller knows): when a new guard answers,
// the laser's hold at the port ends and the laser may be switched on again. True when it did.
bool TakeGuardBack();
// Guards lost since the start (taken in by the user-interface thread).
uint32_t GuardLosses();
// Milliseconds from the last guard's end to the next one's answer; negative before any restart.
double LastGuardRestartMs();
// Readable when the guard link has news for the user-interface thread (TakeGuardLinkChange takes
// it in);
// -1 before the guard started.
int GuardWakeFd();
void DrainGuardWake();
// The status line while no guard answers, and the refusal of an operation that fires the laser.
extern const char* const kNoGuardCaption;
// What the status line owes the operator about the guard since it was last asked (empty when
// nothing): said once the operation in progress has ended.
std::string TakeGuardLinkCaption();

namespace guard_detail {
extern bool start_owed;
extern std::atomic<uint32_t> changes;  // by the link's thread: every change of the link
extern uint32_t changes_seen;          // by the user-interface thread
// A lost guard's STOP, owed to the operation in progress until the check point asks it (or the
// next operation starts, which a STOP asked while nothing ran does not concern).
extern bool stop_owed;
void Start();
void Notice();
}  // namespace guard_detail

// At every port call, before it reaches the backend: starts the guard when one is owed. Raises
// RuntimeError when it cannot be started (no port call is made without it once armed).
inline void StartGuardIfOwed() {
  if (guard_detail::start_owed) guard_detail::Start();
}
// Takes in a change of the guard link (one relaxed load while there is none): the real-time check
// point when the link's thread raised its request, and the idle event loop before its beat.
inline void TakeGuardLinkChange() {
  if (guard_detail::changes.load(std::memory_order_relaxed) != guard_detail::changes_seen)
    guard_detail::Notice();
}
// The heartbeat: the panel's thread is alive. Made at every check point and from the idle event
// loop; a relaxed store, as only the panel writes it.
inline void GuardBeat() {
  if (GuardPage* page = guard_detail::page)
    page->beats.store(page->beats.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}
// Forgets the STOP a guard lost while nothing ran asked: not for the operation that starts now.
inline void DiscardGuardStop() {
  guard_detail::stop_owed = false;
}
// At every latch the port layer's interlock sees taken: what the latches now hold.
void GuardNoteLatchPass(const LatchWord& pass);
// The port layer holds the laser off from now on (a signal, the dry run).
void GuardNoteHeldOff();
// The clean close: after the last latch, before the process ends. The guard ends without a word.
void GuardGoodbye();

}  // namespace gm
