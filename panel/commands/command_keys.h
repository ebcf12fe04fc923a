// The dispatcher of operator commands, reached from keys on the focused buttons and from clicks
// on the five key labels.
#pragma once

#include <cstdint>

namespace gm {

// Runs the command steps in their fixed order, in the error-ignoring mode. `key` is read only.
void HandleCommandKey(const int16_t& key);
// What the key-press handlers of Command1, Command2, Command3 and Command6 call with a copy of
// the key code.
void ForwardKeyToCommands(int16_t key);

// Steps of the dispatcher that live in their own files.
void ToggleLaser();
void ToggleVacuum();
void ToggleCameraView();
void ToggleLights();
// Returns the seconds the laser was on, for the journal.
double RotateAndMark();

}  // namespace gm
