// The points of the marking path as the run drives to them: a polar record's radius plus the
// focus adjustment as the focus, its height, and its angle as the degree.
#pragma once

#include "core/loose.h"
#include "marking/point_records.h"

namespace gm {

struct PathPoint {
  Loose focus;   // microns: the record's radius plus FocusAdjust
  Loose height;  // microns
  Loose degree;  // degrees
};

inline PathPoint RecordPoint(const PolarValues& record, const Loose& focus_adjust) {
  return {Loose::Real(record.radius) + focus_adjust, Loose::Real(record.height),
          Loose::Real(record.angle)};
}

}  // namespace gm
