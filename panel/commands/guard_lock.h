// The lock on the laser while no guard process watches it (ports/guard_link.h): the marking
// runs, Resume, rotate-and-mark and the laser's toggle to on are refused; park, home, jogs, Frame
// (its laser is held off) and the other toggles still work. And what the panel says of the guard
// once the operation its end stopped has ended.
#pragma once

namespace gm {

// True while no guard answers, after saying so on the status line as a refusal.
bool RefusedWithoutGuard();
// At the idle event loop (nothing when an operation runs): a laser the toggle left on while the
// guard ended is switched off, the laser is allowed again once a new guard answers, and what the
// guard link owes the status line is said there.
void ShowGuardLinkNews();

}  // namespace gm
