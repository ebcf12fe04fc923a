// MachineState: the one record of machine-wide values that every routine reads and assigns
// directly: positions, step counters and phases, half-step tables, the output byte and toggles,
// jog settings, the parameters and the port settings. Every field starts empty or 0.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "core/fixed_fields.h"
#include "core/loose.h"

namespace gm {

using PhaseTable = std::array<Loose, 8>;

struct MachineState {
  // Positions: degrees of axis 1, microns of axes 2 and 3.
  Loose CurDegree;
  Loose CurHeight;
  Loose CurFocus;
  Loose FocusAdjust;  // focus offset of the marking path; may hold the text the operator typed
  Int32Field HomedHeight;

  // Stepper motors: net half-steps since last zeroed, and the phase index 0 to 7.
  Loose RotSteps;
  Loose HeightSteps;
  Int16Field FocusSteps;
  Loose RotPhase;
  Loose HeightPhase;
  Int16Field FocusPhase;
  // Coil patterns: Lo on the low nibble, Hi on the high nibble. Set A feeds LatchPhases, the
  // switch reader and the unload write; set B feeds PanelLatchPhases.
  PhaseTable PhaseLoA;
  PhaseTable PhaseLoB;
  PhaseTable PhaseHiA;
  PhaseTable PhaseHiB;

  // Output byte (bit 4 camera view, 5 vacuum 1 = off, 6 laser, 7 lights 1 = off) and toggles.
  Loose OutputBits;
  Loose LaserState;  // 1 while the laser is off, 0 while it is on
  Loose LightState;
  Loose VacuumState;
  Loose ViewState;

  // Jog and stop.
  Loose JogSpeedIndex;
  Loose JogSteps;
  Int16Field StopRequested;  // -1 after Esc

  // Parameters (para.txt items 1 to 16) and the derived scale of axis 1.
  Loose LaserDwell;
  Loose MarkDelay;
  Loose RotDelaySetting;
  Loose RotDelay;
  Loose HeightDelay;
  Loose FocusDelay;
  Loose HeightHomeValue;
  Loose FocusHomeValue;
  Loose HeightStepsPerMicron;
  SingleField FocusStepsPerMicron;
  Loose RotInvert;
  Loose HeightInvert;
  Int16Field FocusInvert;
  Loose RotOffsetSteps;
  Loose MaxPointGap;
  Loose LaserInverted;
  Loose ManualControlEnabled;
  Loose StepsPerDegree;

  // Port settings.
  Loose PortMode;
  Loose PortBase;
};

// A table entry by a loose index (empty is 0); an index outside 0 to 7 is subscript out of range.
const Loose& Entry(const PhaseTable& table, const Loose& index);

// The one instance, for the life of the process, or the stand-in in use.
MachineState& Machine();
// While it lives, Machine() is `state`: the routines run on a copy (a count of a run) and the
// machine's own state stays as it was. Scopes nest.
class MachineStateInUse {
 public:
  explicit MachineStateInUse(MachineState* state);
  ~MachineStateInUse();
  MachineStateInUse(const MachineStateInUse&) = delete;
  MachineStateInUse& operator=(const MachineStateInUse&) = delete;

 private:
  MachineState* outer_;
};
// Puts every field back to empty or 0 (process start); for tests and tools.
void ResetMachine();

// Every scalar field by name, with its value as a loose number, in declaration order; the
// tables as NAME(0) ... NAME(7).
void ForEachField(const std::function<void(const std::string& name, const Loose& value)>& visit);

}  // namespace gm
