// Rotate and mark: the laser on, a dwell, one whole turn of the spindle (1600 half-steps of axis
// 1, yielding after each step and stopping on Esc), the laser off. Every statement runs in the
// dispatcher's error-ignoring mode. Nothing is kept between calls, so a second "8" handled at one
// of the yields runs a whole turn of its own, nested in this one.
#include <chrono>
#include <optional>

#include "core/laser_level.h"
#include "core/machine_state.h"
#include "files/runtime_error.h"
#include "motion/console_stop.h"
#include "motion/delay.h"
#include "motion/show_position.h"
#include "motion/stepper.h"
#include "panel/commands/command_keys.h"
#include "panel/commands/error_ignoring_steps.h"
#include "station/output_byte.h"
#include "toolkit/toolkit.h"

namespace gm {

namespace {

constexpr int kDwellFactor = 500;

}  // namespace

double RotateAndMark() {
  MachineState& m = Machine();
  using Clock = std::chrono::steady_clock;
  std::optional<Clock::time_point> laser_on, laser_off;
  // A stop request made before the turn is wiped out here.
  ResumeNext([&] { m.StopRequested = 0; });
  // A STOP of the console holds for the whole operation it came in.
  if (StepStopAsked()) ResumeNext([&] { m.StopRequested = -1; });

  ResumeNext([] { SetCaption(ControlId::Label10, "PLEASE WAIT"); });
  SetColoursIgnoringErrors(ControlId::Label10, colours::kGreen, colours::kDarkBlue);
  RepaintIgnoringErrors();

  ResumeNext([&] { m.LaserState = 0; });
  ResumeNext([&] { m.OutputBits = WithLaserLevel(m.OutputBits, true); });  // bit 6: laser on
  LatchCyclesIgnoringErrors(2);
  laser_on = Clock::now();
  ResumeNext([] { SetVisible(ControlId::Label6, true); });
  SetColoursIgnoringErrors(ControlId::Label8, colours::kGreen, colours::kDarkBlue);
  RepaintIgnoringErrors();

  // The dwell does not yield: an Esc typed now waits for the first step's yield.
  ResumeNext([&] { Delay(m.LaserDwell * kDwellFactor); });

  int n = kHalfStepsPerTurn;
  const int steps = n;
  for (int i = 0; i < steps; ++i) {
    // A STOP from the console (the laser held off meanwhile) ends the turn at the next step.
    if (!StepStopAsked()) ResumeNext([&] { Delay(m.RotDelaySetting); });
    const bool step_stop = StepStopAsked();
    if (!step_stop) {
      ResumeNext([] { StepAxis(1, 0); });
      ResumeNext([] { YieldToEvents(); });
    }
    if (step_stop || ResumeNextTest([&] { return m.StopRequested == -1; })) {
      if (step_stop) i = i - 1;  // this step was not made
      // Stopped: the laser goes off before anything else.
      ResumeNext([&] { m.OutputBits = WithLaserLevel(m.OutputBits, false); });
      LatchCyclesIgnoringErrors(4);
      laser_off = Clock::now();
      n = i + 1;  // the steps made
      ResumeNext([] { SetVisible(ControlId::Label6, false); });
      RepaintIgnoringErrors();
      break;
    }
  }
  ResumeNext([] { LatchPhases(); });

  // The position is kept once, after the turn: a whole turn adds 360 degrees, which ShowPosition
  // takes back, so the angle shown is the one from before.
  ResumeNext([&] { m.CurDegree = m.CurDegree + Loose(n) / m.StepsPerDegree; });
  ResumeNext([] { ShowPosition(); });

  ResumeNext([] { SetCaption(ControlId::Label10, "ROTATE MOTOR"); });
  SetColoursIgnoringErrors(ControlId::Label10, colours::kRed, colours::kWhite);
  RepaintIgnoringErrors();

  ResumeNext([&] { m.LaserState = 1; });
  ResumeNext([&] { m.OutputBits = WithLaserLevel(m.OutputBits, false); });  // bit 6: laser off
  LatchCyclesIgnoringErrors(2);
  if (!laser_off) laser_off = Clock::now();
  ResumeNext([] { SetVisible(ControlId::Label6, false); });
  ResumeNext([] { SetCaption(ControlId::Label8, "START LASER"); });
  SetColoursIgnoringErrors(ControlId::Label8, colours::kRed, colours::kWhite);
  // No repaint: the window redraws when the event loop runs again.
  return std::chrono::duration<double>(*laser_off - *laser_on).count();
}

}  // namespace gm
