// The benchmarks' station folder: a working copy of the demo settings in a new folder under /tmp,
// made the program's folder, and the machine started on it with the demo's export converted.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "files/paths.h"
#include "files/runtime_error.h"
#include "pathdata/convert_export.h"
#include "startup/startup.h"

namespace gm::bench {

// The copy of `demo` in /tmp/girdlemark-NAME-XXXXXX, set as the program folder with its drive_c;
// empty, said on stderr, when it cannot be made.
inline std::string UseDemoCopy(const std::filesystem::path& demo, const std::string& name) {
  std::string pattern = "/tmp/girdlemark-" + name + "-XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    std::perror(pattern.c_str());
    return "";
  }
  std::error_code error;
  std::filesystem::copy(demo, pattern, std::filesystem::copy_options::recursive, error);
  if (error) {
    std::fprintf(stderr, "cannot copy %s: %s\n", demo.c_str(), error.message().c_str());
    return "";
  }
  SetProgramFolder(pattern);
  SetDriveCFolder(pattern + "/drive_c");
  return pattern;
}

// The start-up on the folder set, then "Get Data and MARK"'s conversion of the export; false,
// with the report on stderr, when either fails.
inline bool StartAndConvert() {
  try {
    Main();
    ConvertExport();
  } catch (const RuntimeError& e) {
    std::fprintf(stderr, "%s\n", e.Report().c_str());
    return false;
  }
  return true;
}

}  // namespace gm::bench
