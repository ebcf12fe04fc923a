// LoadParameters on a fuzzed "para.txt" in the program's folder, with the window-less toolkit and
// a load handler that does nothing. A load that returns has filled every parameter: the scale
// StepsPerDegree is 1600 / 360 whatever the file holds, and the panel was repainted.
#include <cmath>

#include "core/machine_state.h"
#include "core/parameters.h"
#include "fuzz_support.h"
#include "platform/paths.h"
#include "platform/toolkit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gm::fuzz::FreshMachine();
  gm::fuzz::PutFile(gm::ProgramFile(gm::kParameterFileName), data, size);
  bool loaded = gm::fuzz::Expect([] { gm::LoadParameters(); });
  if (loaded) {
    const gm::MachineState& m = gm::Machine();
    if (std::fabs(m.StepsPerDegree.ToDouble() - 1600.0 / 360.0) > 1e-12)
      gm::fuzz::Finding("StepsPerDegree is not 1600 / 360 after a load");
    if (!gm::CurrentToolkit().PanelExists()) gm::fuzz::Finding("a load that did not repaint");
  }
  return 0;
}
