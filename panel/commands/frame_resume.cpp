// The console's Frame and Resume: the marking path once with the laser held off at the port, and
// a stopped run taken up again at the record its stop cut.
#include <optional>
#include <string>

#include "console/console_state.h"
#include "marking/marking_run.h"
#include "marking/resume_file.h"
#include "panel/commands/frame_resume.h"
#include "panel/commands/guard_lock.h"
#include "panel/commands/journal_scope.h"
#include "panel/commands/operation_gate.h"
#include "panel/commands/position_lock.h"
#include "platform/guard_link.h"
#include "platform/paths.h"
#include "platform/status_line.h"

namespace gm {

const char* const kNothingToResumeStatus =
    "Nothing to resume: no marking run was stopped since the last complete run or import";

void FrameButtonClick() {
  OperationStart start(Operation::Frame);
  if (start.refused()) return;
  // A frame shows where the marks would go: with the position uncertain it would show a wrong
  // place.
  JournalScope journal(JournalOperation::Frame, "", kAbcPath);
  if (RefusedUntilHomed()) {
    journal.Refused(PositionLockStatus());
    return;
  }
  ActivityScope framing(Activity::Framing);
  RunFrame();
  journal.TakeMarkingOutcome();
}

std::optional<ResumeOffer> ResumeOfferNow(std::string* why_not) {
  why_not->clear();
  const PositionTrust trust = PositionTrustNow();
  if (HomeFirst(trust)) {
    *why_not = HomeFirstStatus(trust);
    return std::nullopt;
  }
  std::string problem;
  std::optional<ResumeOffer> offer = ResumeOfferForPointFile(&problem);
  if (!offer) *why_not = problem.empty() ? kNothingToResumeStatus : "Cannot resume: " + problem;
  return offer;
}

void ResumeButtonClick() {
  OperationStart start(Operation::Resume);
  if (start.refused()) return;
  JournalScope journal(JournalOperation::Resume, "", kAbcPath);
  std::string why_not;
  const std::optional<ResumeOffer> offer = ResumeOfferNow(&why_not);
  if (!offer) {
    ShowErrorStatus(why_not);
    journal.Refused(why_not);
    return;
  }
  if (RefusedWithoutGuard()) {
    journal.Refused(kNoGuardCaption);
    return;
  }
  ActivityScope marking(Activity::Marking);
  RunMarkingFrom(offer->record, offer->start_degree);
  journal.TakeMarkingOutcome();
}

}  // namespace gm
