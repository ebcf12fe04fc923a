// What the console benches show: the record an idle panel on the demo settings publishes, and a
// point file of any length for its plots.
#pragma once

#include <cmath>

#include "core/record_writer.h"
#include "files/paths.h"
#include "status/status_block.h"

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

}  // namespace gm::bench
