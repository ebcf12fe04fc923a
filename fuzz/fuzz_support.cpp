// The shared scratch folder, fresh machine and file helpers of the fuzz targets.
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/machine_state.h"
#include "files/paths.h"
#include "files/replace_file.h"
#include "ports/ports.h"
#include "ports/sim_station.h"
#include "toolkit/headless_toolkit.h"
#include "toolkit/toolkit.h"

namespace gm::fuzz {

namespace fs = std::filesystem;

namespace {
// Gives the fuzz targets their process-wide surroundings. The first call of Scratch() makes the
// folder, points the program and drive folders into it and registers its removal at exit; later
// calls return the same path. FreshMachine() goes through it before replacing the machine state,
// the toolkit and the port backend, so a target may start with either. Setup failures end in
// Finding().
void RemoveScratch() {
  std::error_code ignored;
  fs::remove_all(Scratch(), ignored);
}
}  // namespace

const std::string& Scratch() {
  // Kept for the whole process: the removal at exit runs after static objects are gone.
  static const std::string& folder = *new std::string([] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/girdlemark-fuzz-XXXXXX";
    // mkdtemp replaces the X's in place, so from here on pattern holds the real folder name.
    if (!::mkdtemp(pattern.data())) Finding("cannot make a scratch folder at " + pattern);
    fs::create_directories(pattern + "/drive_c");
    SetProgramFolder(pattern);
    SetDriveCFolder(pattern + "/drive_c");
    SyncReplacedFilesToDisk(false);
    std::atexit(RemoveScratch);
    return pattern;
  }());
  return folder;
}

void FreshMachine() {
  Scratch();
  ResetMachine();
  InstallToolkit(std::make_shared<HeadlessToolkit>());
  SetPanelHandlers({[] {}, {}, {}, {}});
  InstallPortBackend(std::make_shared<SimulatedStation>());
}

void PutFile(const std::string& path, const uint8_t* data, size_t size) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  // A failed open also leaves the stream failed, so this one test covers it too.
  if (!out) Finding("cannot write the input file " + path);
}

void RemoveFile(const std::string& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

// std::abort runs no atexit handlers, so the scratch folder and its input file outlive a finding.
void Finding(const std::string& what) {
  std::fprintf(stderr, "FINDING: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace gm::fuzz
