// The port file "c:\windows\pci.dll": a fuzzed file selects port mode 1 and gives PortBase, a
// whole number from 0 to 65535, or fails with a RuntimeError that names "pci.dll item 1"; the base
// is then told to the simulated station, which must take any value it is given.
#include <cmath>
#include <string>

#include "core/machine_state.h"
#include "core/settings_files.h"
#include "files/paths.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gm::fuzz::FreshMachine();
  gm::fuzz::PutFile(gm::MapWindowsPath(gm::kPortFilePath), data, size);
  std::string report;
  bool read = gm::fuzz::Expect([&] {
    try {
      gm::ReadPortFile();
    } catch (const gm::RuntimeError& e) {
      report = e.Report();
      throw;
    }
  });
  if (gm::Machine().PortMode.ToInt32() != 1)
    gm::fuzz::Finding("a port file that exists did not select port mode 1");
  if (!read && report.find("pci.dll item 1 (PortBase)") == std::string::npos)
    gm::fuzz::Finding("a port file refused without naming its item: " + report);
  double base = gm::Machine().PortBase.ToDouble();
  if (read && !(base >= 0 && base <= 65535 && base == std::floor(base)))
    gm::fuzz::Finding("a port base that is not a port: " + gm::Machine().PortBase.LabelText());
  return 0;
}
