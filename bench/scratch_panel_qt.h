// The panel as the Qt run benches time it: on the simulated station, in a scratch program folder
// with the fast settings and a point file, started as the program starts. Its folder goes, and
// its window with its toolkit, when it goes (declared after the application, it goes before).
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "files/paths.h"
#include "files/runtime_error.h"
#include "ports/ports.h"
#include "ports/sim_station.h"
#include "record_pause_support.h"
#include "startup/startup.h"
#include "toolkit/toolkit.h"

namespace gm::bench {

template <class PanelToolkit>
class ScratchPanel {
 public:
  ScratchPanel() = default;
  ScratchPanel(const ScratchPanel&) = delete;
  ScratchPanel& operator=(const ScratchPanel&) = delete;
  ~ScratchPanel() {
    if (scratch_.empty()) return;
    InstallPortBackend(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(scratch_, ignored);
    // The window goes with the toolkit, before the application.
    InstallToolkit(nullptr);
    toolkit.reset();
  }

  // Makes the folder with a point file of `records` records and starts the program in it; false,
  // said on the standard error stream, when either fails.
  bool Start(int records) {
    char pattern[] = "/tmp/girdlemark-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
      std::perror("mkdtemp");
      return false;
    }
    scratch_ = pattern;
    SetProgramFolder(scratch_);
    SetDriveCFolder(scratch_ + "/drive_c");
    WriteText(ProgramFile("para.txt"), kFastParameters);
    WriteText(MapWindowsPath(kPortFilePath), "888\r\n");  // the register block at 888
    std::filesystem::create_directories(scratch_ + "/drive_c/tesk3d");
    WritePath(MapWindowsPath(kAbcPath), records);

    station = std::make_shared<SimulatedStation>();
    InstallPortBackend(station);
    toolkit = std::make_shared<PanelToolkit>();
    InstallToolkit(toolkit);
    InstallPanelHandlers();
    try {
      Main();
    } catch (const RuntimeError& e) {
      std::fprintf(stderr, "%s\n", e.Report().c_str());
      return false;
    }
    return true;
  }

  std::shared_ptr<SimulatedStation> station;
  std::shared_ptr<PanelToolkit> toolkit;

 private:
  std::string scratch_;
};

}  // namespace gm::bench
