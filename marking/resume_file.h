// What resuming a stopped marking run needs, kept in "resume.txt" beside last.txt: the record the
// stop cut (the run resumes there), its degree, the point file's record count and a fingerprint of
// its bytes, so that an offer for another point file is never taken. A stop writes it; a marking
// run that starts, and a new export imported, remove it.
//
// The file, one item a line:
//   record 40
//   degree 88.875
//   records 161
//   points 5f1c0a9e3b27d481
//   start 0
// "start", the degree the stopped run started from (the whole run turns back there at its end),
// may be missing: the resumed run then turns back to where it starts itself.
#pragma once

#include <optional>
#include <string>

namespace gm {

constexpr const char* kResumeFileName = "resume.txt";

struct ResumeOffer {
  long record = 0;     // from 1
  double degree = 0;   // of that record
  long records = 0;    // in the point file at the stop
  std::string points;  // fingerprint of the point file's bytes (16 hex digits)
  std::optional<double> start_degree = std::nullopt;  // where the stopped run started
};

// The fingerprint of the file at `path` (FNV-1a, 64 bits, as 16 hex digits); empty when it cannot
// be read.
std::string PointFileFingerprint(const std::string& path);

// Writes the offer replace-safe; false, with the reason, when it cannot be written.
bool WriteResumeOffer(const ResumeOffer& offer, std::string* problem);
// Removes the offer; a missing file is no problem. False, with the reason, when it stays.
bool RemoveResumeOffer(std::string* problem);

// The offer in the program's folder: none when there is no file (problem left empty) or when it
// cannot be read or is damaged (the reason in *problem, naming the file and line).
std::optional<ResumeOffer> ReadResumeOffer(std::string* problem);
// The offer a Resume may take now: the one in the program's folder when it belongs to the point
// file c:\tesk3d\abc.txt as that stands now (its fingerprint is the offer's). None otherwise:
// *problem empty when there is no offer, else why ("the point file ... is not the one the stopped
// run marked", or ReadResumeOffer's reason).
std::optional<ResumeOffer> ResumeOfferForPointFile(std::string* problem);
// "Resume at record 40 (88.875 degrees)".
std::string ResumeOfferText(const ResumeOffer& offer);

}  // namespace gm
