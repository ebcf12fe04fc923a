// Check export's report as the console words it.
#include "console/check_report.h"

#include <cmath>
#include <cstdint>

namespace gm {

namespace {

// "11 648 909": thousands apart, for a count read at a glance.
std::string Grouped(uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A space goes in wherever the digits still to come are a multiple of three: 11648909 gets one
    // at i = 2 (six left) and at i = 5 (three left). The i > 0 test keeps 123456 from starting
    // with a space.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ' ';
    out += digits[i];
  }
  return out;
}

std::string BaseName(const std::string& path) {
  // Cuts at the last slash of either kind, so Windows paths and native ones both work; a path with
  // neither comes back whole.
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

std::string SecondsInWords(double seconds) {
  // Written as a negation so that NaN, which fails every comparison, also ends here and never
  // reaches the integer conversion.
  if (!(seconds >= 1)) return "under 1 s";
  // Rounded before it is split, so 59.6 becomes "1 min 0 s" and not "60 s"; 3725.4 gives 1 h 2 min
  // 5 s.
  const auto whole = static_cast<uint64_t>(std::llround(seconds));
  const uint64_t h = whole / 3600, min = whole / 60 % 60, s = whole % 60;
  if (h > 0)
    return std::to_string(h) + " h " + std::to_string(min) + " min " + std::to_string(s) + " s";
  if (min > 0) return std::to_string(min) + " min " + std::to_string(s) + " s";
  return std::to_string(s) + " s";
}

std::string WithMicroSign(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // The unit counts only at the end of the text or before a listed separator, so a word that
    // merely begins with "um" stays as it is. The end is tested first, which keeps text[i + 3] in
    // range.
    const bool unit = text.compare(i, 3, " um") == 0 &&
                      (i + 3 == text.size() || text[i + 3] == ' ' || text[i + 3] == ',' ||
                       text[i + 3] == ';' || text[i + 3] == ')' || text[i + 3] == '.');
    if (unit) {
      out += " \u00b5m";
      // Two here and one from the loop step over the three characters replaced.
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<CheckReportLine> CheckReport(const ExportCheck& check) {
  using Kind = CheckReportLine::Kind;
  std::vector<CheckReportLine> lines;
  if (check.passes())
    lines.push_back({Kind::Passes, "Passes: Get Data and MARK would mark this export"});
  else
    lines.push_back({Kind::Refused, "Refused: Get Data and MARK would not start"});
  std::string records = "Records: " + Grouped(check.records.size());
  if (check.sawing_lines > 0)
    records +=
        " from " + Grouped(static_cast<uint64_t>(check.sawing_lines)) + " sawing-line entries";
  lines.push_back({Kind::Detail, records});
  if (check.passes()) {
    lines.push_back({Kind::Detail, "Travel: every record within the travel"});
    lines.push_back({Kind::Detail, check.seconds > 0
                                       ? "Time: about " + SecondsInWords(check.seconds)
                                       : std::string("Time: not known (no pass time published)")});
    const auto& s = check.count.steps;
    lines.push_back({Kind::Detail, "Half-steps: spindle " + Grouped(s[0]) + ", height " +
                                       Grouped(s[1]) + ", focus " + Grouped(s[2])});
  }
  for (const ExportRefusal& r : check.refusals) {
    std::string line = BaseName(r.file);
    if (r.line > 0) line += " line " + std::to_string(r.line);
    if (!r.value.empty()) line += " (" + r.value + ")";
    lines.push_back({Kind::Refusal, WithMicroSign(line + ": " + r.reason)});
  }
  if (!check.travel_problem.empty()) {
    // The travel check counts the densified path's records; the operator knows the export.
    std::string problem = check.travel_problem;
    const std::string source = RecordSourceText(check, check.travel_record);
    // The trailing space keeps record 12 from matching inside "record 123".
    const std::string record = "record " + std::to_string(check.travel_record) + " ";
    // Without a source or a match the problem is shown unchanged; otherwise the new wording
    // replaces everything up to and including the match.
    const size_t at = problem.find(record);
    if (!source.empty() && at != std::string::npos)
      problem = "record " + std::to_string(check.travel_record) + " of the path, " + source + ": " +
                problem.substr(at + record.size());
    lines.push_back({Kind::Refusal, "Travel: " + WithMicroSign(problem)});
  }
  return lines;
}

}  // namespace gm
