// The port file "c:\windows\pci.dll": a fuzzed file selects port mode 1 and gives PortBase, or
// fails with a RuntimeError; the base is then told to the simulated station, which must take any
// value it is given.
#include "core/machine_state.h"
#include "core/settings_files.h"
#include "fuzz_support.h"
#include "platform/paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gm::fuzz::FreshMachine();
  gm::fuzz::PutFile(gm::MapWindowsPath(gm::kPortFilePath), data, size);
  gm::fuzz::Expect([] { gm::ReadPortFile(); });
  if (gm::Machine().PortMode.ToInt32() != 1)
    gm::fuzz::Finding("a port file that exists did not select port mode 1");
  return 0;
}
