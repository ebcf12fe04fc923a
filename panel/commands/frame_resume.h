// The operator's console's Frame and Resume buttons, as routines the console (and a script's
// "click FrameButton", "click ResumeButton") calls; the panel's window has no control for them.
#pragma once

#include <optional>
#include <string>

#include "marking/resume_file.h"

namespace gm {

extern const char* const kNothingToResumeStatus;

// The marking path of the point file once, the laser held off at the port for that run only.
// Refused like "MARK " while the position is uncertain.
void FrameButtonClick();
// The stopped run resumed at its offer's record; refused on the status line while the position is
// uncertain, with no offer, or when the point file is not the one the stopped run marked.
void ResumeButtonClick();
// The offer the console shows ("Resume at record N", ResumeOfferText), or none with the reason
// the resume would be refused.
std::optional<ResumeOffer> ResumeOfferNow(std::string* why_not);

}  // namespace gm
