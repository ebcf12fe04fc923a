// The resume offer's file: written at a stop, removed at a run's start and at an import, read for
// the console and by the resumed run.
#include "marking/resume_file.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "core/number_forms.h"
#include "files/file_errors.h"
#include "files/paths.h"
#include "files/replace_file.h"
#include "files/runtime_error.h"

namespace gm {

namespace {

// The whole file, at most `limit` bytes; false when it cannot be read or is longer.
bool ReadWhole(const std::string& path, size_t limit, std::string* bytes, std::string* problem) {
  int fd = -1;
  try {
    fd = OpenRegularFileForReading(path);
  } catch (const RuntimeError& e) {
    *problem = e.detail().empty() ? e.what() : e.detail();
    return false;
  }
  bytes->clear();
  char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal has delivered nothing and is simply repeated.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *problem = path + " cannot be read: " + std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (got == 0) break;
    bytes->append(buffer, static_cast<size_t>(got));
    // Tested after each block, so reading stops at most one buffer beyond the limit. A file of
    // exactly `limit` bytes passes.
    if (bytes->size() > limit) {
      *problem = path + " is too long";
      ::close(fd);
      return false;
    }
  }
  ::close(fd);
  return true;
}

// Accepts digits only, with no sign or blanks. Nine digits reach at most 999999999, which fits
// even a 32-bit long, so std::stol cannot overflow.
bool WholeNumber(const std::string& text, long* value) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  *value = std::stol(text);
  return true;
}

}  // namespace

std::string PointFileFingerprint(const std::string& path) {
  std::string bytes, problem;
  // Point files hold some thousand records; a gigabyte is no point file.
  if (!ReadWhole(path, size_t{1} << 30, &bytes, &problem)) return {};
  uint64_t hash = 14695981039346656037ull;
  // The bytes are taken as unsigned char, because a negative char would be sign-extended and flip
  // the upper bits of the hash. The multiplication wraps modulo 2^64, as the hash requires.
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  // Sixteen digits and the terminating null. The zero padding matters: ReadResumeOffer refuses a
  // fingerprint of any other length.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

bool WriteResumeOffer(const ResumeOffer& offer, std::string* problem) {
  char degree[64];
  // Ten significant digits, with trailing zeros dropped: 88.875 is written as "88.875".
  std::snprintf(degree, sizeof degree, "%.10g", offer.degree);
  std::string text = "record " + std::to_string(offer.record) + "\ndegree " + degree +
                     "\nrecords " + std::to_string(offer.records) + "\npoints " + offer.points +
                     "\n";
  // The line is left out when the start is unknown; ReadResumeOffer does not require it.
  if (offer.start_degree) {
    char start[64];
    std::snprintf(start, sizeof start, "%.10g", *offer.start_degree);
    text += std::string("start ") + start + "\n";
  }
  try {
    ReplaceFileWith(ProgramFile(kResumeFileName), text);
  } catch (const RuntimeError& e) {
    *problem = e.detail().empty() ? e.what() : e.detail();
    return false;
  }
  return true;
}

bool RemoveResumeOffer(std::string* problem) {
  const std::string path = ProgramFile(kResumeFileName);
  // unlink takes the name itself, never what a link of that name leads to.
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
  *problem = path + " cannot be removed: " + std::strerror(errno);
  return false;
}

std::optional<ResumeOffer> ReadResumeOffer(std::string* problem) {
  // Cleared first, because an empty problem with no offer is how the caller learns that there is
  // no file.
  problem->clear();
  const std::string path = ProgramFile(kResumeFileName);
  // Only a missing file counts as no offer. When access fails for another reason, the reading
  // below goes on and reports what is wrong.
  if (::access(path.c_str(), F_OK) != 0 && errno == ENOENT) return std::nullopt;
  std::string bytes;
  if (!ReadWhole(path, 4096, &bytes, problem)) return std::nullopt;
  ResumeOffer offer;
  bool have_record = false, have_degree = false, have_records = false, have_points = false;
  std::istringstream in(bytes);
  int line_number = 0;
  for (std::string line; std::getline(in, line);) {
    ++line_number;
    // getline leaves the '\r' of a CRLF line end in place, and the number checks would refuse it.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const size_t blank = line.find(' ');
    // Without a blank, `blank` is npos and substr takes the whole line as the name. The value is
    // then empty, which no item accepts.
    const std::string name = line.substr(0, blank);
    const std::string value = blank == std::string::npos ? "" : line.substr(blank + 1);
    // Stays false for an unknown name, so a single unknown line refuses the whole offer. A
    // repeated item is allowed, and the later one replaces the earlier.
    bool fits = false;
    if (name == "record") {
      fits = WholeNumber(value, &offer.record) && offer.record >= 1;
      have_record = fits;
    } else if (name == "records") {
      fits = WholeNumber(value, &offer.records) && offer.records >= 1;
      have_records = fits;
    } else if (name == "degree") {
      char* end = nullptr;
      offer.degree = std::strtod(value.c_str(), &end);
      // strtod stops at the first character it cannot use, so "88.875x" leaves `end` on the x and
      // is refused. It also accepts "inf" and "nan", which isfinite keeps out.
      fits = !value.empty() && end && *end == '\0' && std::isfinite(offer.degree);
      have_degree = fits;
    } else if (name == "start") {
      char* end = nullptr;
      const double start = std::strtod(value.c_str(), &end);
      fits = !value.empty() && end && *end == '\0' && std::isfinite(start);
      if (fits) offer.start_degree = start;
    } else if (name == "points") {
      // Lower case only, as PointFileFingerprint writes it; the fingerprints are later compared as
      // text.
      fits = value.size() == 16 && value.find_first_not_of("0123456789abcdef") == std::string::npos;
      offer.points = value;
      have_points = fits;
    }
    if (!fits) {
      *problem = path + ": line " + std::to_string(line_number) + " '" + line + "' is not an item" +
                 " of a resume offer";
      return std::nullopt;
    }
  }
  // Checked after the loop because the items may come in any order. Record 40 of 161 passes, while
  // 162 of 161 is refused.
  if (!have_record || !have_degree || !have_records || !have_points ||
      offer.record > offer.records) {
    *problem = path + " is incomplete or damaged";
    return std::nullopt;
  }
  return offer;
}

std::optional<ResumeOffer> ResumeOfferForPointFile(std::string* problem) {
  std::optional<ResumeOffer> offer = ReadResumeOffer(problem);
  if (!offer) return std::nullopt;
  // A point file that cannot be read gives an empty fingerprint. That never equals the 16 digits
  // of a valid offer, so the offer is refused then too.
  if (PointFileFingerprint(MapWindowsPath(kAbcPath)) != offer->points) {
    *problem = std::string("the point file ") + kAbcPath + " is not the one the stopped run marked";
    return std::nullopt;
  }
  return offer;
}

std::string ResumeOfferText(const ResumeOffer& offer) {
  return "Resume at record " + std::to_string(offer.record) + " (" + LabelForm(offer.degree) +
         " degrees)";
}

}  // namespace gm
