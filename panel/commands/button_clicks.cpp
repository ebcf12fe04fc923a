// The click handlers of the park, home and reset buttons and of the five key labels. The labels
// stand for keys: a click is the same command as the key typed on a focused button.
#include "panel/commands/button_clicks.h"

#include <cstdint>

#include "core/parameters.h"
#include "motion/console_stop.h"
#include "motion/park_home.h"
#include "panel/commands/command_keys.h"
#include "panel/commands/operation_scope.h"
#include "ports/termination.h"
#include "toolkit/toolkit.h"

namespace gm {

namespace {

void PressKey(char key) {
  const int16_t code = key;
  HandleCommandKey(code);
}

}  // namespace

void Command1Click() {
  OperationScope op(Operation::Park);
  if (op.refused()) return;
  op.Begin();
  ParkMotors();
}

void Command3Click() {
  OperationScope op(Operation::Home);
  if (op.refused()) return;
  op.Begin();
  // One click homes twice in a row.
  for (int i = 0; i < 2; ++i) {
    // A termination signal closes the program: no second back-off takes the axes off their
    // switches first.
    if (TerminationNoticed()) break;
    // A STOP of the console ends the click: the second homing does not follow it.
    if (i > 0 && StepStopAsked()) break;
    // A switch that never closed fails the second homing the same way: once is said.
    if (i > 0 && !HomingFailure().empty()) break;
    HomeAxes();
    if (!HomingFailure().empty()) op.Failed(HomingFailure());
  }
}

void Command7Click() {
  LoadParameters();
  RepaintNow();
}

void Label8Click() {
  PressKey('5');
}  // laser
void Label9Click() {
  PressKey('2');
}  // vacuum
void Label10Click() {
  PressKey('8');
}  // rotate and mark
void Label11Click() {
  PressKey('e');
}  // camera view
void Label12Click() {
  PressKey('!');
}  // lights

}  // namespace gm
