// The one MachineState and its field listing.
#include "core/machine_state.h"

#include "platform/runtime_error.h"

namespace gm {

namespace {
MachineState& Instance() {
  static MachineState state;
  return state;
}
MachineState* g_in_use = nullptr;  // a stand-in for the one state, while one is in use
}  // namespace

const Loose& Entry(const PhaseTable& table, const Loose& index) {
  int16_t i = index.ToInt16();
  if (i < 0 || i > 7) throw RuntimeError(ErrorCode::SubscriptOutOfRange);
  return table[static_cast<size_t>(i)];
}

MachineState& Machine() {
  return g_in_use ? *g_in_use : Instance();
}

MachineStateInUse::MachineStateInUse(MachineState* state) : outer_(g_in_use) {
  g_in_use = state;
}

MachineStateInUse::~MachineStateInUse() {
  g_in_use = outer_;
}

void ResetMachine() {
  Instance() = MachineState{};
}

void ForEachField(const std::function<void(const std::string&, const Loose&)>& visit) {
  const MachineState& m = Machine();
#define GM_FIELD(name) visit(#name, Loose(m.name))
  GM_FIELD(CurDegree);
  GM_FIELD(CurHeight);
  GM_FIELD(CurFocus);
  GM_FIELD(FocusAdjust);
  GM_FIELD(HomedHeight);
  GM_FIELD(RotSteps);
  GM_FIELD(HeightSteps);
  GM_FIELD(FocusSteps);
  GM_FIELD(RotPhase);
  GM_FIELD(HeightPhase);
  GM_FIELD(FocusPhase);
  auto table = [&](const char* name, const PhaseTable& t) {
    for (int i = 0; i < 8; ++i) visit(std::string(name) + "(" + std::to_string(i) + ")", t[i]);
  };
  table("PhaseLoA", m.PhaseLoA);
  table("PhaseLoB", m.PhaseLoB);
  table("PhaseHiA", m.PhaseHiA);
  table("PhaseHiB", m.PhaseHiB);
  GM_FIELD(OutputBits);
  GM_FIELD(LaserState);
  GM_FIELD(LightState);
  GM_FIELD(VacuumState);
  GM_FIELD(ViewState);
  GM_FIELD(JogSpeedIndex);
  GM_FIELD(JogSteps);
  GM_FIELD(StopRequested);
  GM_FIELD(LaserDwell);
  GM_FIELD(MarkDelay);
  GM_FIELD(RotDelaySetting);
  GM_FIELD(RotDelay);
  GM_FIELD(HeightDelay);
  GM_FIELD(FocusDelay);
  GM_FIELD(HeightHomeValue);
  GM_FIELD(FocusHomeValue);
  GM_FIELD(HeightStepsPerMicron);
  GM_FIELD(FocusStepsPerMicron);
  GM_FIELD(RotInvert);
  GM_FIELD(HeightInvert);
  GM_FIELD(FocusInvert);
  GM_FIELD(RotOffsetSteps);
  GM_FIELD(MaxPointGap);
  GM_FIELD(LaserInverted);
  GM_FIELD(ManualControlEnabled);
  GM_FIELD(StepsPerDegree);
  GM_FIELD(PortMode);
  GM_FIELD(PortBase);
#undef GM_FIELD
}

}  // namespace gm
