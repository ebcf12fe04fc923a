// The console's Frame and Resume: the marking path once with the laser held off at the port, and
// a stopped run taken up again at the record its stop cut.
#include <optional>
#include <string>

#include "files/paths.h"
#include "marking/marking_run.h"
#include "marking/resume_file.h"
#include "panel/commands/frame_resume.h"
#include "panel/commands/guard_lock.h"
#include "panel/commands/operation_scope.h"
#include "panel/commands/position_lock.h"
#include "ports/guard_link.h"
#include "toolkit/status_line.h"

namespace gm {

const char* const kNothingToResumeStatus =
    "Nothing to resume: no marking run was stopped since the last complete run or import";

void FrameButtonClick() {
  OperationScope op(Operation::Frame, kAbcPath);
  if (op.refused()) return;
  // A frame shows where the marks would go: with the position uncertain it would show a wrong
  // place.
  if (const char* reason = RefusedUntilHomed()) {
    op.Refused(reason);
    return;
  }
  op.Begin();
  RunFrame();
  op.TakeMarkingOutcome();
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
  OperationScope op(Operation::Resume, kAbcPath);
  if (op.refused()) return;
  std::string why_not;
  const std::optional<ResumeOffer> offer = ResumeOfferNow(&why_not);
  if (!offer) {
    ShowErrorStatus(why_not);
    op.Refused(why_not);
    return;
  }
  if (RefusedWithoutGuard()) {
    op.Refused(kNoGuardCaption);
    return;
  }
  op.Begin();
  RunMarkingFrom(offer->record, offer->start_degree);
  op.TakeMarkingOutcome();
}

}  // namespace gm
