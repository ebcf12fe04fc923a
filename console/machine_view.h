// What the console reads of the machine state at a refresh: where the machine stands, the
// laser bit's level and the scales that put the station's half-steps into the machine's units.
// Fields that hold no number read as 0, so a refresh never fails on what the operator typed.
#pragma once

#include "pathdata/girdle_geometry.h"
#include "pathdata/station_units.h"

namespace gm {

struct MachineView {
  GirdlePoint position;  // CurDegree, CurHeight, CurFocus
  double focus_adjust = 0;
  bool laser_on_level = false;  // OutputBits bit 6 at the laser's on level
  StationScale scale;           // StepsPerDegree, Height-, FocusStepsPerMicron; invert flags
  double rot_offset_steps = 0;
  double jog_speed_index = 0, jog_steps = 0;  // JogSpeedIndex, JogSteps
};

MachineView ReadMachineView();

}  // namespace gm
