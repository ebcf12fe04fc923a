// The marker file beside the position file that says an axis has left the position saved there.
// It is written, and synced with its folder, before the first axis step after start-up, and a
// clean close that saved the position removes it. Found at a start, it tells that the last run
// ended some other way (killed, crashed, power lost, a fatal error): the saved position may be off
// until a homing finds both switches. That uncertainty is kept here, for any reader.
#pragma once

#include <string>

#include "ports/counting_run.h"

namespace gm {

// "last.txt" -> "last.txt.moving", in the same folder.
std::string PositionMarkerPath(const std::string& position_file);

// At start-up: where the marker of `position_file` goes, and whether an earlier run left one
// (the position is then uncertain). Returns that.
bool FindPositionMarker(const std::string& position_file);
// Start-up is complete: the next axis step writes the marker (when none is there yet). Tries the
// folder first with a marker written, synced and removed again: returns why it cannot take one
// ("Permission denied"), empty when it can or a marker is already there.
std::string ArmPositionMarker();
// What a marker that cannot be written costs, for the report of its failure.
extern const char* const kPositionUnprotected;

namespace position_marker_detail {
extern bool armed;
void WriteMarker();
}  // namespace position_marker_detail

// Before every step of `axis` (1 to 3): writes the marker at the first one after
// ArmPositionMarker. A counting run moves nothing: it counts the step instead.
inline void BeforeAxisStep(int axis) {
  if (CountingRun* counting = ActiveCountingRun()) {
    if (axis >= 1 && axis <= 3) ++counting->steps[static_cast<size_t>(axis - 1)];
    if (counting->before_step) counting->before_step();
    return;
  }
  if (position_marker_detail::armed) position_marker_detail::WriteMarker();
}

// A homing found both switches: the position is known again.
void NotePositionHomed();
// The position file gave no position to trust (empty, damaged, not a regular file, a link not
// followed): until a homing finds both switches the saved position is as uncertain as after an
// abnormal end, whatever --accept-saved-position says, and a clean close leaves the marker so
// that the next start does not take the defaults it saves for a position.
void NotePositionUnknown(bool unknown);
// A position unknown at start, no homing since that found both switches.
bool PositionUnknown();
// A homing could not find a switch that it drove an axis to: the position is not known until a
// homing finds both (the marker stays at the close, so the next start says so too).
void NotePositionLost();
// The operator vouches for the saved position (--accept-saved-position): a marker found at start
// leaves it certain.
void AcceptSavedPosition(bool accept);
// The saved position may be off: a marker was found at start and not accepted, or the position
// was unknown at start (PositionUnknown), and no homing has found both switches since.
bool PositionUncertain();
// The position file was written at a clean close: the marker goes, unless the position is still
// uncertain (so that the next start warns again).
void ClosePositionMarker();
// Nothing found, nothing armed (for tests).
void ResetPositionMarker();

}  // namespace gm
