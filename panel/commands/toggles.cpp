// The four output toggles of the command keys: laser "5", vacuum "2"/Space, camera view "e",
// lights "!". Each flips its state, changes its one bit of OutputBits (mask with the complement,
// then OR the bit where it is to be 1, so bits 0 to 3 stay 0) and pushes the byte out. Every
// statement runs in the dispatcher's error-ignoring mode.
#include "core/laser_level.h"
#include "core/machine_state.h"
#include "files/runtime_error.h"
#include "panel/commands/command_keys.h"
#include "panel/commands/error_ignoring_steps.h"
#include "panel/commands/guard_lock.h"
#include "station/output_byte.h"
#include "toolkit/toolkit.h"

namespace gm {

namespace {

// The clear masks of the output bits the toggles own.
constexpr int kViewMask = 255 - kCameraViewBit;
constexpr int kVacuumMask = 255 - kVacuumBit;  // the bit set is vacuum off
constexpr int kLightsMask = 255 - kLightsBit;  // the bit set is lights off

void SetOutputBit(int mask, int bit, bool one) {
  MachineState& m = Machine();
  ResumeNext([&] {
    m.OutputBits = one ? BitOr(BitAnd(m.OutputBits, mask), bit) : BitAnd(m.OutputBits, mask);
  });
}

// Any state other than 0, not only 1, counts as the second position of a toggle.
bool StateIsZero(const Loose& state) {
  return ResumeNextTest([&] { return state == 0; });
}

}  // namespace

void ToggleLaser() {
  MachineState& m = Machine();
  if (StateIsZero(m.LaserState)) {
    ResumeNext([&] { m.LaserState = 1; });
    // Bit 6 at the off level, whose polarity LaserInverted sets.
    ResumeNext([&] { m.OutputBits = WithLaserLevel(m.OutputBits, false); });
    ResumeNext([] { SetVisible(ControlId::Label6, false); });
  } else {
    // Switched on only while a guard process watches it.
    if (RefusedWithoutGuard()) return;
    ResumeNext([&] { m.LaserState = 0; });
    ResumeNext([&] { m.OutputBits = WithLaserLevel(m.OutputBits, true); });
    ResumeNext([] { SetVisible(ControlId::Label6, true); });  // "LASER    ON"
  }
  // The laser key label Label8 keeps its caption and colours here.
  LatchCyclesIgnoringErrors(2);
  RepaintIgnoringErrors();
}

void ToggleVacuum() {
  MachineState& m = Machine();
  if (StateIsZero(m.VacuumState)) {
    ResumeNext([&] { m.VacuumState = 1; });
    SetOutputBit(kVacuumMask, kVacuumBit, true);  // vacuum off
    ResumeNext([] { SetCaption(ControlId::Label9, "START VACUUM"); });
    SetColoursIgnoringErrors(ControlId::Label9, colours::kRed, colours::kWhite);
  } else {
    ResumeNext([&] { m.VacuumState = 0; });
    SetOutputBit(kVacuumMask, kVacuumBit, false);  // vacuum on
    ResumeNext([] { SetCaption(ControlId::Label9, "STOP VACUUM"); });
    SetColoursIgnoringErrors(ControlId::Label9, colours::kGreen, colours::kDarkBlue);
  }
  LatchCyclesIgnoringErrors(2);
  RepaintIgnoringErrors();
}

void ToggleCameraView() {
  MachineState& m = Machine();
  // The two colours only tell the views apart; the caption stays. Start-up cleared bit 4, so
  // the first press leaves it at 0.
  if (StateIsZero(m.ViewState)) {
    SetColoursIgnoringErrors(ControlId::Label11, colours::kGreen, colours::kBlue);
    ResumeNext([&] { m.ViewState = 1; });
    SetOutputBit(kViewMask, kCameraViewBit, false);
  } else {
    SetColoursIgnoringErrors(ControlId::Label11, colours::kRed, colours::kWhite);
    ResumeNext([&] { m.ViewState = 0; });
    SetOutputBit(kViewMask, kCameraViewBit, true);
  }
  LatchCyclesIgnoringErrors(2);  // no repaint: the label redraws when the event loop runs
}

void ToggleLights() {
  MachineState& m = Machine();
  if (StateIsZero(m.LightState)) {
    ResumeNext([&] { m.LightState = 1; });
    SetOutputBit(kLightsMask, kLightsBit, true);  // lights off
    ResumeNext([] { SetCaption(ControlId::Label12, "LIGHTS OFF"); });
    SetColoursIgnoringErrors(ControlId::Label12, colours::kRed, colours::kWhite);
  } else {
    ResumeNext([&] { m.LightState = 0; });
    SetOutputBit(kLightsMask, kLightsBit, false);  // lights on
    SetColoursIgnoringErrors(ControlId::Label12, colours::kGreen, colours::kDarkBlue);
    ResumeNext([] { SetCaption(ControlId::Label12, "LIGHTS ON"); });
  }
  // The label is drawn before the lights switch.
  RepaintIgnoringErrors();
  LatchCyclesIgnoringErrors(2);
}

}  // namespace gm
