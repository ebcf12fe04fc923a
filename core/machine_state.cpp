// The one MachineState and its field listing.
#include "core/machine_state.h"

#include "files/runtime_error.h"

namespace gm {

namespace {
MachineState& Instance() {
  static MachineState state;
  return state;
}
MachineState* g_in_use = nullptr;  // a stand-in for the one state, while one is in use
}  // namespace

const Loose& Entry(const PhaseTable& table, const Loose& index) {
  // Rounds half to even before the range check: 6.5 reads entry 6, while 7.5 becomes 8 and fails.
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
  auto table = [&](const char* name, const PhaseTable& t) {
    for (int i = 0; i < 8; ++i) visit(std::string(name) + "(" + std::to_string(i) + ")", t[i]);
  };
// The Loose built here is a temporary, so a visitor must copy any value it keeps.
#define GM_VISIT_FIELD(type, name) visit(#name, Loose(m.name));
#define GM_VISIT_TABLE(name) table(#name, m.name);
  GM_MACHINE_STATE_FIELDS(GM_VISIT_FIELD, GM_VISIT_TABLE)
#undef GM_VISIT_FIELD
#undef GM_VISIT_TABLE
}

}  // namespace gm
