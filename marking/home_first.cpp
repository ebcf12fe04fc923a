// The home-first rule's words and its refusal of a check.
#include "marking/home_first.h"

#include "files/paths.h"
#include "ports/position_marker.h"

namespace gm {

// Words the home-first rule and puts its refusal at the head of a check's list, which by itself
// keeps the check from passing.
const char* const kHomeFirstStatus =
    "Position uncertain after an abnormal end: Home the machine first";
const char* const kPositionUnknownStatus =
    "Position unknown (last.txt gave none): Home the machine first";

PositionTrust PositionTrustNow() {
  return {PositionUncertain(), PositionUnknown()};
}

const char* HomeFirstStatus(const PositionTrust& trust) {
  return trust.unknown ? kPositionUnknownStatus : kHomeFirstStatus;
}

void AddHomeFirstRefusal(const PositionTrust& trust, ExportCheck* check) {
  // Goes by uncertain alone: unknown only picks the words and the file, so unknown without
  // uncertain adds nothing.
  if (!HomeFirst(trust)) return;
  const std::string file = ProgramFile(kPositionFileName) + (trust.unknown ? "" : ".moving");
  check->refusals.insert(check->refusals.begin(), {file, 0, "", HomeFirstStatus(trust)});
}

}  // namespace gm
