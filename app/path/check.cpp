// girdlemark-path check: an export or point file as the panel would take it, nothing written;
// check-settings: a program folder's settings files through the panel's own readers.
#include "check.h"

#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/machine_state.h"
#include "core/parameter_file.h"
#include "core/settings_files.h"
#include "estimate.h"
#include "files/file_errors.h"
#include "files/paths.h"
#include "files/runtime_error.h"
#include "marking/export_check.h"
#include "marking/point_records.h"
#include "marking/run_journal.h"
#include "ports/position_marker.h"

namespace gm::path_tool {

// Holds the tool's two dry checks. Check turns the command line into one input for CheckExport,
// prints the lines that come back and takes its exit status from the result. CheckSettings points
// the process-wide program and drive folders at the given directories, then reads the parameter
// file, the port file, the position file and the journal in that order, printing values and
// problems as it goes. The port and position readers leave their values in Machine(), which is
// where the printed values come from. Only the parameter file and the port file can turn the
// verdict.
const char kCheckHelp[] =
    "Usage: girdlemark-path check ABC|EXPORT --para PARA [--start DEG,HEIGHT,FOCUS]\n"
    "         [--pass-time NS] [--segment-rounding carried|per-segment]\n"
    "         [--height-travel MM] [--focus-travel MM]\n"
    "\n"
    "Tells, before anything is fired, what the panel would do with a planning export\n"
    "(a name ending in .osf: as \"Get Data and MARK\" reads it, densified with PARA's\n"
    "MaxPointGap and converted to polar records, all in memory: no point file is written)\n"
    "or with a polar point file ABC (as \"MARK \" reads it). Prints one name and value a line:\n"
    "  verdict         pass, or refused\n"
    "  records         the records of the planned path\n"
    "  travel          within, or the travel check's refusal (a record beyond the height or\n"
    "                  focus travel from the start, default 50 mm, or the focus step counter\n"
    "                  beyond 16 bits)\n"
    "  passes, steps_rotation, steps_height, steps_focus, seconds\n"
    "                  the run's count, as estimate prints it (a path that passes)\n"
    "  refused FILE [line N] ['VALUE']: REASON\n"
    "                  every refusal of the import, each entry that cannot be used by its line\n"
    "The start, PARA and the options as for estimate (--start default: the first record).\n"
    "Exit status: 0 when the path would be marked, 1 when it would be refused or the command\n"
    "line cannot be used.\n";

const char kCheckSettingsHelp[] =
    "Usage: girdlemark-path check-settings --home DIR [--drive-c DIR]\n"
    "\n"
    "Reads the program folder's para.txt and last.txt, and the port file pci.dll (in\n"
    "windows/ of the drive folder, default DIR/drive_c) with the panel's own readers, and\n"
    "prints every value with its name and unit, and every problem with its file, line,\n"
    "item and the range it must lie in. Nothing is written and no port is touched.\n"
    "Exit status: 0 only when the panel would start with these files; 1 when it would not\n"
    "(para.txt unreadable, short or a value out of its range, a port file that names no\n"
    "port) or the command line cannot be used. A last.txt value set aside, or a position\n"
    "marker left by an abnormal end, is a problem the panel starts with: said, exit 0.\n"
    "The run journal journal.csv of the folder is checked as journal verify checks it; a\n"
    "chain that is not whole is a problem said, exit 0 (the panel starts).\n";

namespace {

// Takes the name by value, so folding it to lower case leaves the caller's string alone:
// "RING.OSF" matches, and so does a bare ".osf". The length test has to come first, because size()
// - 4 would wrap round for a shorter name and compare would throw.
bool EndsWithOsf(std::string name) {
  // tolower is undefined for negative values, which a plain char can hold for bytes above 127,
  // hence the cast through unsigned char.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.size() >= 4 && name.compare(name.size() - 4, 4, ".osf") == 0;
}

// Runs parallel to kParameterItems: the unit of item n stands at index n - 1. A changed item order
// must be followed here. An entry too few would still compile but leave a null pointer for printf.
const char* const kParameterUnits[kParameterCount] = {"x 500 delay counts",
                                                      "delay counts",
                                                      "delay counts",
                                                      "delay counts",
                                                      "delay counts",
                                                      "microns",
                                                      "microns",
                                                      "half-steps per micron",
                                                      "half-steps per micron",
                                                      "(1 inverts)",
                                                      "(1 inverts)",
                                                      "(1 inverts)",
                                                      "half-steps",
                                                      "microns",
                                                      "(not 0: laser fires at bit 6 clear)",
                                                      "(not 0: on)"};

// Gives an empty value a visible word, so that a printed line keeps its field between the name and
// the unit.
std::string Text(const Loose& v) {
  return v.IsEmpty() ? "(empty)" : v.LabelText();
}

}  // namespace

int Check(const Arguments& a) {
  ExpectPositional(a, 1, "ABC|EXPORT");
  if (!a.Has("--para")) throw UsageError("--para PARA is required");
  ExportCheckInput in;
  in.path = a.positional[0];
  // The name alone decides how the file is read, not its contents: "ring.osf" is an export, while
  // "ring" or "ring.txt" is taken as a point file.
  in.point_file = !EndsWithOsf(in.path);
  in.settings = RunSettingsOf(a);
  in.pass_time_ns = PassTimeOf(a);
  const ParameterItems items = ReadParameterItems(a.Option("--para"));
  in.parameters = RunParametersOf(items);
  in.max_point_gap = items.MaxPointGap();
  // With no adjustment a record's focus is its radius, so the focus given in --start must already
  // have the panel's focus adjustment taken off.
  in.focus_adjust = 0;
  in.start = RunStart{{}, 0};
  // Without --start only a flag is set, since an export has no polar records yet from which a
  // position could be read. Estimate, which takes point files only, reads record 1 itself.
  if (a.Has("--start"))
    in.start.at = StartPoint(a.Option("--start"));
  else
    in.start_at_first_record = true;
  const ExportCheck check = CheckExport(in);
  // The run's messages name the station's point file; for a point file given, that one is meant.
  const std::string station_name = std::string("point file ") + kAbcPath;
  for (std::string line : ExportCheckLines(check)) {
    // Looks for the station's name anywhere in the line, where ForFile accepts it only at the
    // start, and replaces the first match. Lines about an export are printed as they came.
    if (size_t at = line.find(station_name); in.point_file && at != std::string::npos)
      line.replace(at, station_name.size(), "point file " + in.path);
    std::printf("%s\n", line.c_str());
  }
  return check.passes() ? 0 : 1;
}

// Carries on after a problem, so that one call reports on all four files. Only a usage error,
// thrown before the folders are set, ends it early by its own hand.
int CheckSettings(const Arguments& a) {
  ExpectPositional(a, 0, "");
  if (!a.Has("--home")) throw UsageError("--home DIR is required");
  const std::string home = a.Option("--home");
  // Must come before the next line: the default drive folder is built by ProgramFile, which
  // resolves against the folder set here.
  SetProgramFolder(home);
  SetDriveCFolder(a.Has("--drive-c") ? a.Option("--drive-c") : ProgramFile("drive_c"));
  // Cleared by a parameter file failure or a port file error and by nothing else. The position
  // file and the journal print problems without touching it.
  bool starts = true;
  auto problem = [&](const std::string& text) { std::printf("problem %s\n", text.c_str()); };

  // para.txt: the panel ends at its start when it cannot read it whole.
  const std::string para = ProgramFile(kParameterFileName);
  const ParameterValues values = ReadParameterFile(para);
  // Bounded by the count the reader gives, not by kParameterCount, so the items of a file that
  // fails part way are still shown before its problem. Items count from 1 and the tables from 0:
  // item 1 uses kParameterItems[0].
  for (int n = 1; n <= values.count; ++n) {
    const ParameterRange& range = RangeOf(n);
    std::printf("para.txt item %d %s %s %s%s%s\n", n, kParameterItems[n - 1].name,
                Text(values.Item(n)).c_str(), kParameterUnits[n - 1],
                range.Rule().empty() ? "" : "; ", range.Rule().c_str());
  }
  if (values.failure) {
    starts = false;
    const RuntimeError& e = values.failure->error;
    problem(e.detail().empty() ? e.Report() : e.Report());
  }

  // pci.dll: a port file that names no port ends the start-up.
  try {
    // An error thrown here skips the port lines and the note and goes to the handler below, after
    // which the check goes on to last.txt.
    ReadPortFile();
    if (Machine().PortMode.ToDouble() == 1)
      std::printf("pci.dll PortBase %s (port; the register block's data register)\n",
                  Text(Machine().PortBase).c_str());
    else
      std::printf("pci.dll none: port mode 0 (output byte on port 769)\n");
    if (!PortFileNote().empty()) problem(PortFileNote());
  } catch (const RuntimeError& e) {
    starts = false;
    problem(e.detail().empty() ? e.Report() : e.Report());
  }

  // last.txt: read by the panel's reader from a copy, so that a damaged file is not kept
  // beside the original by this check (the reader keeps it as last.txt.damaged).
  const std::string last = ProgramFile(kPositionFileName);
  std::string report;
  // A writable array and not a pointer to a literal, because mkdtemp overwrites the six X
  // characters with the name it chose.
  char scratch[] = "/tmp/girdlemark-check-XXXXXX";
  const bool regular = FileExists(last) && NotRegularFileAt(last).empty();
  // The order of the two tests matters: no scratch folder is made when last.txt is absent or is
  // not a regular file. The reader is then run on the program folder itself.
  if (regular && ::mkdtemp(scratch)) {
    // Passing an error_code selects the overloads that report a failure instead of throwing, so
    // neither the copy nor the clean-up can end the check with a filesystem exception.
    std::error_code ignored;
    std::filesystem::copy_file(last, std::string(scratch) + "/" + kPositionFileName, ignored);
    SetProgramFolder(scratch);
    report = ReadPositionFile();
    // The folder is shared by the whole process and must be home again before the journal's path
    // is built below. The path in `last` was made earlier and still names the original.
    SetProgramFolder(home);
    std::filesystem::remove_all(scratch, ignored);
    // The reader's remark would speak of a file in the scratch folder, which has just been
    // removed, so it is cut from the report.
    const std::string kept = " (file kept as last.txt.damaged)";
    if (size_t at = report.find(kept); at != std::string::npos) report.erase(at, kept.size());
  } else {
    report = ReadPositionFile();
  }
  const MachineState& m = Machine();
  std::printf("last.txt CurDegree %s degrees\n", Text(m.CurDegree).c_str());
  std::printf("last.txt CurHeight %s microns\n", Text(m.CurHeight).c_str());
  std::printf("last.txt CurFocus %s microns\n", Text(m.CurFocus).c_str());
  std::printf("last.txt FocusAdjust %s microns\n", Text(m.FocusAdjust).c_str());
  // The port file's note begins the position file's report; it was said above.
  if (!PortFileNote().empty() && report.rfind(PortFileNote(), 0) == 0)
    report.erase(0, PortFileNote().size() + (report.size() > PortFileNote().size() ? 2 : 0));
  // Sees what is left once the port note is cut off with the two characters that part it from the
  // rest: a note of 40 characters in a report of 60 leaves 18. A report that was the note alone is
  // now empty and prints nothing.
  if (!report.empty()) problem(report + " (the panel starts, with these values unknown)");
  if (!FileExists(last)) std::printf("last.txt none: position unknown until a homing\n");
  if (FileExists(PositionMarkerPath(last)))
    problem(PositionMarkerPath(last) +
            ": the last run did not end normally; the panel starts with marking refused "
            "until a homing");

  // The journal: its chain of rows, and an operation that did not end. Neither stops a start.
  const std::string journal = ProgramFile(kJournalFileName);
  // A missing journal gets a plain line and not a problem, unlike one whose chain is broken.
  if (FileExists(journal)) {
    const JournalCheck check = CheckJournalFile(journal);
    if (check.whole)
      std::printf("journal.csv %ld rows, chain whole\n", check.rows);
    else
      problem(journal + ": " + check.problem + " (girdlemark-path journal verify)");
  } else {
    std::printf("journal.csv none\n");
  }
  // Stands outside the test for the journal itself, so an operation left open is reported even
  // when journal.csv does not exist.
  if (FileExists(JournalOpenRunsPath(journal)))
    problem(JournalOpenRunsPath(journal) +
            ": an operation did not end; the panel gives it its row at its next start");
  std::printf("verdict %s\n", starts ? "starts" : "would not start");
  return starts ? 0 : 1;
}

}  // namespace gm::path_tool
