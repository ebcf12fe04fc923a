// The position file "last.txt": a fuzzed file is read with every failure ignored (nothing may
// escape) and leaves numbers or empty in the four fields (a value that is not a number is set
// aside, and named in the report); the values it gave are written back, must read again as they
// were written, and nothing of what was written back is set aside.
#include <string>

#include "core/machine_state.h"
#include "core/settings_files.h"
#include "files/paths.h"
#include "fuzz_support.h"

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
  std::string report;
  if (!gm::fuzz::Expect([&] { report = gm::ReadPositionFile(); }))
    gm::fuzz::Finding("ReadPositionFile let a failure through");
  const gm::MachineState& m = gm::Machine();
  for (const gm::Loose* field : {&m.CurDegree, &m.CurHeight, &m.CurFocus, &m.FocusAdjust})
    if (!gm::fuzz::Expect([&] { field->ToDouble(); }))
      gm::fuzz::Finding("a position that is no number was kept: " + field->text());
  // A value set aside is named by its line; a file that ends before its three positions has no
  // line to name, and says what it gave.
  if (!report.empty() && report.rfind("last.txt line ", 0) != 0 &&
      report.rfind("last.txt gives ", 0) != 0)
    gm::fuzz::Finding("a report that does not name the file and the line: " + report);
  // The writer's print form must be one the reader takes back, for whatever the file gave. The
  // focus adjustment is text as typed and is written without quotes, and an empty value is
  // written as nothing, so the three positions are compared when all three are numbers.
  Positions read = Take();
  if (!gm::fuzz::Expect([] { gm::WritePositionFile(); })) return 0;
  gm::ResetMachine();
  std::string again_report;
  gm::fuzz::Expect([&] { again_report = gm::ReadPositionFile(); });
  Positions again = Take();
  bool numbers = IsNumber(read.degree) && IsNumber(read.height) && IsNumber(read.focus);
  // A position with a value not known (written as nothing) is said again as unknown at the next
  // read, which is right; three numbers must come back without a word.
  if (numbers && !again_report.empty())
    gm::fuzz::Finding("what the close wrote was set aside: " + again_report);
  if (numbers && Shown(read) != Shown(again))
    gm::fuzz::Finding("last.txt read back differently: " + Shown(read) + " then " + Shown(again));
  return 0;
}
