// The panel's side of its guard process (guard.h): starts it right before the first port call
// reaches the machine, keeps the shared page current (the latch pass about to be made, the
// heartbeat) and says the goodbye word at a clean close. Without ArmGuard (tests, the other
// programs) there is no guard and every call here does nothing.
#pragma once

#include <string>

#include "platform/guard_page.h"

namespace gm {

// The guard is started, as `executable --guard ...`, at the next port call (once per process).
// The port backend installed then gives the device it shares with the guard.
void ArmGuard(std::string executable);
// The panel's end of the connection: readable (at its end) once the guard has ended.
int GuardConnectionFd();

namespace guard_detail {
extern GuardPage* page;  // null without a guard
extern bool start_owed;
void Start();
}  // namespace guard_detail

// At every port call, before it reaches the backend: starts the guard when one is owed. Raises
// RuntimeError when it cannot be started (no port call is made without it once armed).
inline void StartGuardIfOwed() {
  if (guard_detail::start_owed) guard_detail::Start();
}
// The heartbeat: the panel's thread is alive. Made at every look of a Delay and from the idle
// event loop; a relaxed store, as only the panel writes it.
inline void GuardBeat() {
  if (GuardPage* page = guard_detail::page)
    page->beats.store(page->beats.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}
// At the start of each latch pass: the bytes about to be latched.
void GuardNoteLatchPass(const LatchWord& pass);
// The port layer holds the laser off from now on (a signal, the dry run).
void GuardNoteHeldOff();
// The clean close: after the last latch, before the process ends. The guard ends without a word.
void GuardGoodbye();

// The page the machine trace keeps its buffer in, null without a guard.
inline GuardPage* SharedGuardPage() {
  return guard_detail::page;
}

}  // namespace gm
