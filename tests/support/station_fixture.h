// A test fixture with a fresh machine state, the window-less toolkit, a simulated station behind
// the ports, a port trace captured in memory and a scratch folder for the program's files.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/machine_state.h"
#include "ports/sim_station.h"
#include "toolkit/headless_toolkit.h"
#include "toolkit/toolkit.h"

namespace gm::test {

class StationTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Fills the half-step tables as start-up does.
  void FillTables();
  // Port mode 1 at `base`: the port file's effect, told to the station.
  void UseRegisterBlock(int base = 888);
  // Starts a port trace; TraceLines() closes it and reads what was traced since, expecting the
  // closing line and leaving it out.
  void StartCapture();
  std::vector<std::string> TraceLines();
  // Writes `content` to a file below the scratch folder and returns its path.
  std::string WriteFile(const std::string& relative, const std::string& content);
  std::string ReadFile(const std::string& path);
  // The names of the files and folders in `folder`, sorted.
  static std::vector<std::string> FolderNames(const std::string& folder);
  // The mapped local path of a "c:\..." path, its folders created.
  std::string DrivePath(const std::string& windows_path);

  MachineState& m() { return Machine(); }
  std::shared_ptr<HeadlessToolkit> toolkit;
  std::shared_ptr<SimulatedStation> station;
  std::string scratch;  // the program's folder; the drive folder is scratch/drive_c
  std::string trace_path;
};

}  // namespace gm::test
