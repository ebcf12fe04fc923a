// The shared station fixture.
#include "support/station_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "files/paths.h"
#include "motion/stepper.h"
#include "ports/trace.h"
#include "support/process_globals.h"

namespace gm::test {

namespace fs = std::filesystem;

// Gives each test a headless toolkit, a simulated station as the port backend and a scratch folder
// of its own. The process-wide reset comes first, because the installs and folder settings after
// it would otherwise be undone. Captured port traffic goes through a tracing backend wrapped
// around the same station, into a file that TraceLines reads back.
void StationTest::SetUp() {
  ResetProcessGlobals();
  toolkit = std::make_shared<HeadlessToolkit>();
  InstallToolkit(toolkit);
  station = std::make_shared<SimulatedStation>();
  InstallPortBackend(station);
  // A writable array, because mkdtemp replaces the X characters in place.
  char pattern[] = "/tmp/girdlemark-test-XXXXXX";
  scratch = ::mkdtemp(pattern);
  SetProgramFolder(scratch);
  SetDriveCFolder(scratch + "/drive_c");
  fs::create_directories(scratch + "/drive_c");
}

void StationTest::TearDown() {
  // The reset stops the trace before the folder that holds its file is removed.
  ResetProcessGlobals();
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
}

void StationTest::FillTables() {
  FillPhaseTables();
}

void StationTest::UseRegisterBlock(int base) {
  m().PortMode = 1;
  m().PortBase = Loose::Real(base);
  station->AttachRegisterBlock(base);
}

void StationTest::StartCapture() {
  trace_path = scratch + "/trace.txt";
  StartTrace(trace_path);
  // The wrapper replaces the plain station as backend, so accesses made before this call are not
  // in the trace.
  InstallPortBackend(MakeTracingBackend(station));
}

std::vector<std::string> StationTest::TraceLines() {
  // The trace must be closed before it is read, since the closing line is expected at its end.
  StopTrace();
  std::vector<std::string> lines;
  std::ifstream in(trace_path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // A trace closed as the program closes it ends with its closing line; the tests read the rest.
  EXPECT_TRUE(!lines.empty() && lines.back() == "end") << trace_path << " has no closing line";
  if (!lines.empty() && lines.back() == "end") lines.pop_back();
  StartTrace(trace_path + ".more");
  return lines;
}

std::string StationTest::WriteFile(const std::string& relative, const std::string& content) {
  // A path that starts with "/" is used as it stands; any other is placed below the scratch
  // folder.
  std::string path = relative.rfind('/', 0) == 0 ? relative : scratch + "/" + relative;
  fs::create_directories(fs::path(path).parent_path());
  // The temporary stream closes at the end of this statement, so the content is written out before
  // the path is returned.
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

std::string StationTest::ReadFile(const std::string& path) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> StationTest::FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order; sorting lets tests compare the list directly.
  std::sort(names.begin(), names.end());
  return names;
}

std::string StationTest::DrivePath(const std::string& windows_path) {
  std::string path = MapWindowsPath(windows_path);
  fs::create_directories(fs::path(path).parent_path());
  return path;
}

}  // namespace gm::test
