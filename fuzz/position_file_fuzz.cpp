// The position file "last.txt": a fuzzed file is read with every failure ignored (nothing may
// escape), then the values it gave are written back and must read again as they were written.
#include <string>

#include "core/machine_state.h"
#include "core/settings_files.h"
#include "fuzz_support.h"
#include "platform/paths.h"

namespace {

struct Positions {
  gm::Loose degree, height, focus, adjust;
};

Positions Take() {
  const gm::MachineState& m = gm::Machine();
  return {m.CurDegree, m.CurHeight, m.CurFocus, m.FocusAdjust};
}

bool IsNumber(const gm::Loose& v) {
  return !v.IsEmpty() && !v.IsText();
}

// The three positions in the file's print form.
std::string Shown(const Positions& p) {
  return p.degree.PrintText() + "|" + p.height.PrintText() + "|" + p.focus.PrintText();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gm::fuzz::FreshMachine();
  const std::string path = gm::ProgramFile(gm::kPositionFileName);
  gm::fuzz::PutFile(path, data, size);
  if (!gm::fuzz::Expect([] { gm::ReadPositionFile(); }))
    gm::fuzz::Finding("ReadPositionFile let a failure through");
  // The writer's print form must be one the reader takes back, for whatever the file gave. The
  // focus adjustment is text as typed and is written without quotes, and an empty value is
  // written as nothing, so the three positions are compared when all three are numbers.
  Positions read = Take();
  if (!gm::fuzz::Expect([] { gm::WritePositionFile(); })) return 0;
  gm::ResetMachine();
  gm::fuzz::Expect([] { gm::ReadPositionFile(); });
  Positions again = Take();
  bool numbers = IsNumber(read.degree) && IsNumber(read.height) && IsNumber(read.focus);
  if (numbers && Shown(read) != Shown(again))
    gm::fuzz::Finding("last.txt read back differently: " + Shown(read) + " then " + Shown(again));
  return 0;
}
