// LoadParameters on a fuzzed "para.txt" in the program's folder, with the window-less toolkit and
// a load handler that does nothing. The file's reader raises nothing and agrees with the load: a
// load that returns had every value read, has filled every parameter (the scale StepsPerDegree is
// 1600 / 360 whatever the file holds) and repainted the panel.
#include <cmath>
#include <string>

#include "core/machine_state.h"
#include "core/parameter_file.h"
#include "core/parameters.h"
#include "files/paths.h"
#include "fuzz_support.h"
#include "toolkit/toolkit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gm::fuzz::FreshMachine();
  const std::string path = gm::ProgramFile(gm::kParameterFileName);
  gm::fuzz::PutFile(path, data, size);
  gm::ParameterValues read;
  if (!gm::fuzz::Expect([&] { read = gm::ReadParameterFile(path); }))
    gm::fuzz::Finding("the parameter file's reader raised its failure");
  if (read.failure && read.count > read.failure->item)
    gm::fuzz::Finding("values counted beyond the item that failed");
  if (read.failure && read.failure->item > 0) {
    const std::string names = path + " item " + std::to_string(read.failure->item) + " (" +
                              read.failure->ItemName() + ")";
    if (read.failure->error.Report().find(names) == std::string::npos)
      gm::fuzz::Finding("a failure that does not name its item: " + read.failure->error.Report());
  }
  // Every value read is a number or empty: the machine computes with each without a failure.
  for (int n = 1; n <= read.count; ++n)
    if (!gm::fuzz::Expect([&] { read.Item(n).ToDouble(); }))
      gm::fuzz::Finding("item " + std::to_string(n) + " is no number: " + read.Item(n).text());
  bool loaded = gm::fuzz::Expect([] { gm::LoadParameters(); });
  if (loaded) {
    const gm::MachineState& m = gm::Machine();
    if (read.failure) gm::fuzz::Finding("a load that returned on a file its reader refused");
    if (std::fabs(m.StepsPerDegree.ToDouble() - 1600.0 / 360.0) > 1e-12)
      gm::fuzz::Finding("StepsPerDegree is not 1600 / 360 after a load");
    if (!gm::CurrentToolkit().PanelExists()) gm::fuzz::Finding("a load that did not repaint");
  }
  return 0;
}
