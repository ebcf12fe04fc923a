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

// The fields, in order, each as FIELD(type, name) or, for a half-step table, TABLE(name): the
// record below and ForEachField are both made from this one list.
#define GM_MACHINE_STATE_FIELDS(FIELD, TABLE)                                                \
  /* Positions: degrees of axis 1, microns of axes 2 and 3. */                               \
  FIELD(Loose, CurDegree)                                                                    \
  FIELD(Loose, CurHeight)                                                                    \
  FIELD(Loose, CurFocus)                                                                     \
  /* The focus offset of the marking path; may hold the text the operator typed. */          \
  FIELD(Loose, FocusAdjust)                                                                  \
  FIELD(Int32Field, HomedHeight)                                                             \
  /* Stepper motors: net half-steps since last zeroed, and the phase index 0 to 7. */        \
  FIELD(Loose, RotSteps)                                                                     \
  FIELD(Loose, HeightSteps)                                                                  \
  FIELD(Int16Field, FocusSteps)                                                              \
  FIELD(Loose, RotPhase)                                                                     \
  FIELD(Loose, HeightPhase)                                                                  \
  FIELD(Int16Field, FocusPhase)                                                              \
  /* Coil patterns: Lo on the low nibble, Hi on the high nibble. Set A feeds LatchPhases, */ \
  /* the switch reader and the unload write; set B feeds PanelLatchPhases. */                \
  TABLE(PhaseLoA)                                                                            \
  TABLE(PhaseLoB)                                                                            \
  TABLE(PhaseHiA)                                                                            \
  TABLE(PhaseHiB)                                                                            \
  /* Output byte (station/output_byte.h) and toggles; LaserState is 1 while the laser is */  \
  /* off, 0 while it is on. */                                                               \
  FIELD(Loose, OutputBits)                                                                   \
  FIELD(Loose, LaserState)                                                                   \
  FIELD(Loose, LightState)                                                                   \
  FIELD(Loose, VacuumState)                                                                  \
  FIELD(Loose, ViewState)                                                                    \
  /* Jog and stop (StopRequested -1 after Esc). */                                           \
  FIELD(Loose, JogSpeedIndex)                                                                \
  FIELD(Loose, JogSteps)                                                                     \
  FIELD(Int16Field, StopRequested)                                                           \
  /* Parameters (para.txt items 1 to 16, core/parameter_file.h) and the scale of axis 1. */  \
  FIELD(Loose, LaserDwell)                                                                   \
  FIELD(Loose, MarkDelay)                                                                    \
  FIELD(Loose, RotDelaySetting)                                                              \
  FIELD(Loose, RotDelay)                                                                     \
  FIELD(Loose, HeightDelay)                                                                  \
  FIELD(Loose, FocusDelay)                                                                   \
  FIELD(Loose, HeightHomeValue)                                                              \
  FIELD(Loose, FocusHomeValue)                                                               \
  FIELD(Loose, HeightStepsPerMicron)                                                         \
  FIELD(SingleField, FocusStepsPerMicron)                                                    \
  FIELD(Loose, RotInvert)                                                                    \
  FIELD(Loose, HeightInvert)                                                                 \
  FIELD(Int16Field, FocusInvert)                                                             \
  FIELD(Loose, RotOffsetSteps)                                                               \
  FIELD(Loose, MaxPointGap)                                                                  \
  FIELD(Loose, LaserInverted)                                                                \
  FIELD(Loose, ManualControlEnabled)                                                         \
  FIELD(Loose, StepsPerDegree)                                                               \
  /* Port settings. */                                                                       \
  FIELD(Loose, PortMode)                                                                     \
  FIELD(Loose, PortBase)

struct MachineState {
#define GM_DECLARE_FIELD(type, name) type name;
#define GM_DECLARE_TABLE(name) PhaseTable name;
  GM_MACHINE_STATE_FIELDS(GM_DECLARE_FIELD, GM_DECLARE_TABLE)
#undef GM_DECLARE_FIELD
#undef GM_DECLARE_TABLE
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
