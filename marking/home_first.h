// The home-first rule: while the saved position may be off (a position marker of an abnormal end
// found at start, or a position file that gave no position) marking, rotate-and-mark, Frame and
// Resume wait for a homing that finds both switches. The panel's gate (panel/commands/
// position_lock.h) asks it of its own process, the console of the position the panel publishes.
#pragma once

#include <string>

#include "marking/export_check.h"

namespace gm {

extern const char* const kHomeFirstStatus;
extern const char* const kPositionUnknownStatus;

struct PositionTrust {
  bool uncertain = false;  // no full homing since an abnormal end or an unknown position
  bool unknown = false;    // last.txt gave no position at start
};

// This process's, as the position marker holds it (ports/position_marker.h).
PositionTrust PositionTrustNow();

// Whether marking waits for a homing.
inline bool HomeFirst(const PositionTrust& trust) {
  return trust.uncertain;
}
// The refusal's words: kPositionUnknownStatus for a position unknown at start, else
// kHomeFirstStatus.
const char* HomeFirstStatus(const PositionTrust& trust);
// The refusal of a check while HomeFirst, put before the export's own (it refuses before it
// converts anything), naming last.txt, or its marker when the position was not unknown.
void AddHomeFirstRefusal(const PositionTrust& trust, ExportCheck* check);

}  // namespace gm
