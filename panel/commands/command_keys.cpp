// HandleCommandKey: the operator's commands in their fixed order of tests, each test on its own
// (a key matches at most one command; the jog amount and its display are refreshed for every
// key), in the error-ignoring mode: a failing statement is skipped and the next one runs, and a
// test whose evaluation fails counts as passed.
#include "panel/commands/command_keys.h"

#include <array>

#include "core/machine_state.h"
#include "files/runtime_error.h"
#include "panel/commands/guard_lock.h"
#include "panel/commands/jog.h"
#include "panel/commands/operation_scope.h"
#include "panel/commands/position_lock.h"
#include "ports/guard_link.h"
#include "ports/stop_state.h"
#include "status/status_block.h"
#include "toolkit/toolkit.h"

namespace gm {

namespace {

constexpr int16_t kEsc = 27;
constexpr int16_t kSpace = 32;

// The jog amount of each speed row 1 to 9; row 0 keeps the amount chosen before.
const std::array<Loose, 10> kJogTable{Loose(), 1, 2, 2.5, 5, 10, 12.5, 25, 50, 100};

// The gate of the movement keys. A gate that cannot be evaluated (a parameter that reads as no
// number) stays closed: no axis moves on a doubtful enable.
bool ManualControlOn() {
  bool on = false;
  ResumeNext([&] { on = Machine().ManualControlEnabled == 1; });
  return on;
}

// Rotate-and-mark as an operation: one at a time, journaled, refused while the position is
// uncertain.
void RotateAndMarkOperation() {
  OperationScope op(Operation::RotateAndMark);
  if (op.refused()) return;
  const char* reason = nullptr;
  if (ResumeNextTest([&] { return (reason = RefusedUntilHomed()) != nullptr; })) {
    // A test that failed on the way counts as passed, and has given no words.
    op.Refused(reason ? reason : PositionLockStatus());
  } else if (ResumeNextTest([] { return RefusedWithoutGuard(); })) {
    op.Refused(kNoGuardCaption);
  } else {
    op.Begin();
    op.SetLaserOnSeconds(RotateAndMark());
  }
}

}  // namespace

void HandleCommandKey(const int16_t& key) {
  MachineState& m = Machine();

  // 1. Esc: the stop request that the long operations poll at their yields.
  if (ResumeNextTest([&] { return key == kEsc; }))
    ResumeNext([&] {
      m.StopRequested = -1;
      stop_state_detail::Ask(kStopByEsc, false);
    });

  // 2, 3. The jog speed index walks the ring 0 to 9.
  if (ResumeNextTest([&] { return key == '+'; })) {
    ResumeNext([&] { m.JogSpeedIndex = m.JogSpeedIndex + 1; });
    if (ResumeNextTest([&] { return m.JogSpeedIndex > 9; }))
      ResumeNext([&] { m.JogSpeedIndex = 0; });
  }
  if (ResumeNextTest([&] { return key == '-'; })) {
    ResumeNext([&] { m.JogSpeedIndex = m.JogSpeedIndex - 1; });
    if (ResumeNextTest([&] { return m.JogSpeedIndex < 0; }))
      ResumeNext([&] { m.JogSpeedIndex = 9; });
  }

  // 4, 5. For every key: the jog amount of the selected row, and its display.
  for (int row = 1; row <= 9; ++row) {
    if (ResumeNextTest([&] { return m.JogSpeedIndex == row; }))
      ResumeNext([&] { m.JogSteps = kJogTable[row]; });
  }
  ResumeNext([&] { SetCaption(ControlId::Label18, m.JogSteps.LabelText()); });
  // No routine event follows "+" or "-": the console is told the jog amount now, so that the
  // step it shows is the one the next jog key moves.
  PublishStatus();

  // 6 to 10. The output toggles and rotate-and-mark.
  if (ResumeNextTest([&] { return key == '5'; })) ToggleLaser();
  if (ResumeNextTest([&] { return key == '2' || key == kSpace; })) ToggleVacuum();
  if (ResumeNextTest([&] { return key == 'e'; })) ToggleCameraView();
  if (ResumeNextTest([&] { return key == '8'; }) && ManualControlOn()) RotateAndMarkOperation();
  if (ResumeNextTest([&] { return key == '!'; })) ToggleLights();

  // 11. The jog keys "9", "7", "1", "3", "6", "4", in this order of tests.
  for (const JogKey& jog : JogKeys()) {
    if (ResumeNextTest([&] { return key == jog.code; }) && ManualControlOn()) {
      OperationScope op(Operation::Jog);
      op.Begin();
      Jog(jog);
    }
  }
}

void ForwardKeyToCommands(int16_t key) {
  HandleCommandKey(key);
}

}  // namespace gm
