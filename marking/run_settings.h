// The station's settings of the marking run, from the command line: how the segments are
// rounded, and how far height and focus may travel from where a run starts.
#pragma once

#include "marking/segment_plan.h"

namespace gm {

struct MarkingRunSettings {
  SegmentRounding rounding = SegmentRounding::Carried;
  double height_travel = 50000;  // microns either side of the run's start
  double focus_travel = 50000;
};

// The one record of the process; back to the defaults by ResetMarkingRunState.
MarkingRunSettings& CurrentMarkingRunSettings();

}  // namespace gm
