// What the console benches show and how they start it: the record an idle panel on the demo
// settings publishes, a point file of any length for its plots, and the console on a folder.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/record_writer.h"
#include "files/paths.h"
#include "status/status_block.h"

extern char** environ;

namespace gm::bench {

// A record as an idle panel on the demo settings publishes it, into the block now open.
inline void PublishIdle() {
  StatusWrite write;
  StatusRecord& r = write.record();
  r.publications = 1;
  r.flags = kStatusStation;
  r.degree = 10;
  r.height = -2500;
  r.focus = 3200;
  r.jog_speed_index = 5;
  r.jog_steps = 10;
  r.settings.StepsPerDegree = {1600.0 / 360, kPublishedDouble};
  r.settings.HeightStepsPerMicron = {0.2, kPublishedDouble};
  r.settings.FocusStepsPerMicron = {0.2, kPublishedDouble};
  r.settings.height_travel = r.settings.focus_travel = 20000;
}

// abc.txt of `records` records: a girdle whose radius and height make slow waves over one turn,
// as a conversion densifies them.
inline void WritePath(long records) {
  RecordWriter writer(MapWindowsPath(kAbcPath));
  for (long i = 0; i < records; ++i) {
    const double degree = 360.0 * static_cast<double>(i) / static_cast<double>(records - 1);
    writer.WriteRecordOfNumbers(3200 + 40 * std::sin(degree / 57.3),
                                -2500 + 300 * std::sin(degree / 28.65), degree);
  }
  writer.Close();
}

// girdlemark-console `program` started offscreen (unless a platform is asked) on the folder
// `home`, at 0,0 in 1000 x 1000, taking this benchmark for the panel that publishes there; its
// process, or 0 when it cannot be started.
inline pid_t SpawnConsole(const std::string& program, const std::string& home) {
  std::vector<std::string> args{program, "--home", home, "--place", "0,0,1000,1000"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The console shows a block only while a girdlemark publishes there; here this benchmark does.
  ::setenv("GIRDLEMARK_PANEL_PROGRAM",
           std::filesystem::read_symlink("/proc/self/exe").filename().string().c_str(), 1);
  pid_t pid = 0;
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return 0;
  return pid;
}

}  // namespace gm::bench
