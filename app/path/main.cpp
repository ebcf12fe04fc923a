// girdlemark-path: the marking-data pipeline on the command line — import the planning export,
// densify the path, convert it to polar records, all three at once, preview a polar file, count
// the marking run it makes, and read a machine trace back into its motion.
// Exit status 0 on success, 1 with a message naming the file and the line or item at fault.
#include <QGuiApplication>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "arguments.h"
#include "check.h"
#include "core/loose.h"
#include "core/number_reading.h"
#include "estimate.h"
#include "files/runtime_error.h"
#include "image_canvas.h"
#include "journal.h"
#include "parameter_items.h"
#include "pathdata/convert_export.h"
#include "pathdata/file_checks.h"
#include "pathdata/point_files.h"
#include "pathdata/sawing_line.h"
#include "ports/trace_decoding.h"
#include "preview.h"
#include "svg_canvas.h"

namespace gm::path_tool {
namespace {

// Turns the command line into one call of a pipeline function and its return value into the exit
// status. Run answers the empty, help and version forms itself, looks the command up in kHelp,
// parses the remaining words against one common option list and then checks them against the
// options of that command. The functions called after that check only their own operands and
// combinations of options. They signal wrong usage with UsageError and failed work with
// RuntimeError; Run prints either on stderr and returns 1.
const char kOverview[] =
    "girdlemark-path: the marking data of the girdle-marking station\n"
    "\n"
    "Usage:\n"
    "  girdlemark-path import EXPORT ABC1\n"
    "  girdlemark-path densify ABC1 ABC3 --max-gap N\n"
    "  girdlemark-path polar ABC3 ABC\n"
    "  girdlemark-path convert EXPORT DIR (--max-gap N | --para PARA)\n"
    "  girdlemark-path preview ABC -o OUT.png|OUT.svg [--marks FILE] [--para PARA]\n"
    "  girdlemark-path estimate ABC --para PARA [--start DEG,HEIGHT,FOCUS] [--pass-time NS]\n"
    "                  [--segment-rounding carried|per-segment]\n"
    "                  [--height-travel MM] [--focus-travel MM]\n"
    "  girdlemark-path check ABC|EXPORT --para PARA [--start DEG,HEIGHT,FOCUS] [--pass-time NS]\n"
    "  girdlemark-path check-settings --home DIR [--drive-c DIR]\n"
    "  girdlemark-path decode-trace TRACE\n"
    "  girdlemark-path journal verify FILE\n"
    "  girdlemark-path journal show FILE [--stone ID] [--since DATE]\n"
    "  girdlemark-path COMMAND --help       (or -h)\n"
    "  girdlemark-path --version\n"
    "\n"
    "import   the sawing-line entries of a planning export -> Cartesian points (abc1.txt)\n"
    "densify  insert points where neighbours lie too far apart, close the loop (abc3.txt)\n"
    "polar    each point -> radius, height and angle (abc.txt)\n"
    "convert  all three into DIR; the three files are replaced only when all were made\n"
    "preview  a picture of a polar point file, and of what the station marked\n"
    "estimate the delay passes, steps and time of the marking run of a polar point file\n"
    "check    what the panel would do with an export or point file, before firing; nothing\n"
    "         written (exit 0: it would be marked, 1: refused)\n"
    "check-settings  para.txt, last.txt and pci.dll as the panel reads them (exit 0: it\n"
    "         would start)\n"
    "decode-trace  the motion of a machine trace (--trace of girdlemark): moves, segments,\n"
    "         the laser and the other outputs, yields and delay passes\n"
    "journal  verify the run journal's chain of rows (exit 0: whole), or show its rows\n"
    "\n"
    "Each command's options: girdlemark-path COMMAND --help; the reference, exit statuses\n"
    "among it: see girdlemark-path(1).\n";

// The keys double as the list of known commands: Run refuses a name that is not here before it
// parses anything else. A new command therefore needs an entry here, a row in Run's table of
// allowed options and a branch in its dispatch.
const std::map<std::string, std::string> kHelp = {
    {"import",
     "Usage: girdlemark-path import EXPORT ABC1\n"
     "\n"
     "Reads the planning export EXPORT item by item and writes every sawing-line entry\n"
     "(Sawing_line_xxxxx=first second third, millimetres) to ABC1 as a point in microns:\n"
     "x = first, y (height) = third, z = second, rounded half to even.\n"
     "Each of the three numbers is a finite decimal number as a whole (sign, digits, point,\n"
     "exponent: 1.5, -.5, 2e-3); text after the space that ends the third is ignored.\n"
     "The whole export is refused, naming its line and the entry, and ABC1 is left as it\n"
     "was, for an entry whose value text does not hold three numbers separated by single\n"
     "spaces, a field that is no such number (NaN, Inf, 0x10, 1.5mm, 1e999), a number beyond\n"
     "a 32-bit coordinate in microns, an entry cut short at the end of the file, blanks to\n"
     "the end of the file, or an export with no entry. An EXPORT that is not a regular file\n"
     "(a folder, a named pipe, a device) is refused without being opened.\n"},
    {"densify",
     "Usage: girdlemark-path densify ABC1 ABC3 --max-gap N\n"
     "\n"
     "Copies the points of ABC1 to ABC3, inserting n = gap \\ N evenly spaced points wherever\n"
     "two neighbours differ by more than N microns on one coordinate, and closes the loop\n"
     "with the segment back to the first point and the first point again. N rounds half to\n"
     "even; an N that rounds to 0 while a gap exceeds it is refused.\n"},
    {"polar",
     "Usage: girdlemark-path polar ABC3 ABC\n"
     "\n"
     "Writes one record per point of ABC3 to ABC: radius sqrt(x*x + z*z), height y, and the\n"
     "angle from +x towards +z in degrees (0 to 360), each rounded to 2 decimals.\n"},
    {"convert",
     "Usage: girdlemark-path convert EXPORT DIR (--max-gap N | --para PARA)\n"
     "\n"
     "Imports EXPORT, densifies and converts it into DIR/abc1.txt, DIR/abc3.txt and\n"
     "DIR/abc.txt, as \"Get Data and MARK\" does. The largest point gap is N, or item 14 of\n"
     "the parameter file PARA. The three files are made beside the old ones and replace\n"
     "them only when all three were made: on any failure the last good files stay.\n"
     "DIR must exist (the point folder belongs to the planning program).\n"},
    {"preview",
     "Usage: girdlemark-path preview ABC -o OUT.png|OUT.svg [--marks FILE] [--para PARA]\n"
     "\n"
     "Draws the polar point file ABC: the path unrolled around the girdle (angle 0 to 360\n"
     "across, height up) and the radius (focus) below, a dot for each record, the start.\n"
     "--marks FILE draws over it what the simulated station marked: lines ROT HEIGHT FOCUS of\n"
     "motor half-steps. They are converted with the scales of PARA (required with --marks):\n"
     "degree = rot / (1600/360) mod 360, height / HeightStepsPerMicron (item 8), focus /\n"
     "FocusStepsPerMicron (item 9), negated for an inverted axis (items 10 to 12). The\n"
     "station counts from where its counters were zero, so each series is shifted to put\n"
     "the first mark on the first record.\n"
     "\n"
     "With --marks, the deviation of the marks from the plan is printed and written on the\n"
     "picture: per axis (height, focus) the largest deviation, the degree of the mark where\n"
     "it lies, and the RMS over the marks, in microns; the largest of each axis is drawn as\n"
     "a red line from the plan to the mark. The plan between two records is the line the\n"
     "spindle takes from one to the next (directly up to 270 degrees, the other way round\n"
     "beyond), height and focus changing in proportion to the degree. The deviation of a\n"
     "mark is its height (focus) less the plan's at the mark's degree; where the plan passes\n"
     "that degree more than once, its place nearest the mark counts. Marks at degrees the\n"
     "plan does not reach are counted apart.\n"},
    {"estimate", kEstimateHelp},
    {"check", kCheckHelp},
    {"check-settings", kCheckSettingsHelp},
    {"journal", kJournalHelp},
    {"decode-trace",
     "Usage: girdlemark-path decode-trace TRACE\n"
     "\n"
     "Reads the machine trace TRACE (written by girdlemark --trace) back into the motion it\n"
     "made and prints it, one line each:\n"
     "  move AXIS STEPS             a run of steps of one axis in one direction, no yield\n"
     "  segment lead AXIS: rot N height N focus N\n"
     "                              steps paced by yields, led by AXIS, up to the yield\n"
     "                              after which the lead axis no longer steps (a record)\n"
     "  corrections AXIS STEPS ...  after a segment cut short (a stop), the other axes'\n"
     "                              steps up to the record's yield\n"
     "  yields N                    yields without steps\n"
     "  wait                        delay passes without steps\n"
     "  laser 1, vacuum on, ...     a change of the machine outputs (bit levels)\n"
     "  inpb PORT = VALUE (was V)   a change of a switch reading\n"
     "  writes outside a latch pass: PORT=VALUE ...\n"
     "and every other line of the trace (end, signal, guard) as it stands. Steps are\n"
     "half-steps, signed as the step counter of an axis that is not inverted counts them,\n"
     "with both directions given where an axis went both ways; each line ends with the\n"
     "delay passes (and switch reads) since the line before and `at`, where the three axes\n"
     "stand in half-steps counted from the start of the trace. The golden cases keep this\n"
     "summary beside each trace, as motion.txt.\n"},
};

// The number is handed on as a real, unrounded, because the rounding to whole microns belongs to
// the densifying step. There is no range check of its own here, so a refusal at this point
// concerns the form of the text, not its size.
Loose GapValue(const std::string& text) {
  double v;
  if (!ParseWholeNumber(text, &v)) throw UsageError("--max-gap: \"" + text + "\" is not a number");
  return Loose::Real(v);
}

// The operand count is checked before positional[0] and positional[1] are read. The line with the
// count is printed after the import has returned, so an import that throws reports no points on
// stdout.
int Import(const Arguments& a) {
  ExpectPositional(a, 2, "EXPORT ABC1");
  long points = ImportSawingLineChecked(a.positional[0], a.positional[1]);
  std::printf("%s: %ld points\n", a.positional[1].c_str(), points);
  return 0;
}

// There is no default gap: without --max-gap nothing is opened or written. The operands are
// checked first, so a call that lacks both is told about the operands.
int Densify(const Arguments& a) {
  ExpectPositional(a, 2, "ABC1 ABC3");
  if (!a.Has("--max-gap")) throw UsageError("--max-gap N is required");
  DensifyPath(a.positional[0], a.positional[1], GapValue(a.Option("--max-gap")));
  return 0;
}

// Takes no options and prints nothing on success; the exit status is the only sign that it worked.
int Polar(const Arguments& a) {
  ExpectPositional(a, 2, "ABC3 ABC");
  ConvertToPolar(a.positional[0], a.positional[1]);
  return 0;
}

// The gap is settled completely before ConvertExport is called, so a bad number or an unreadable
// parameter file ends the command before the conversion starts.
int Convert(const Arguments& a) {
  ExpectPositional(a, 2, "EXPORT DIR");
  // The two answers are equal when both options are given and when neither is, so this one
  // comparison refuses both cases and leaves exactly one source for the gap.
  if (a.Has("--max-gap") == a.Has("--para"))
    throw UsageError("give the largest point gap either as --max-gap N or as --para PARA");
  // Only the chosen branch is evaluated, so with --max-gap no parameter file is touched. The gap
  // is held by value because MaxPointGap() returns a reference into a temporary ParameterItems
  // that is gone at the end of this statement.
  Loose gap = a.Has("--max-gap") ? GapValue(a.Option("--max-gap"))
                                 : ReadParameterItems(a.Option("--para")).MaxPointGap();
  ConvertExport(a.positional[0], a.positional[1], gap);
  std::printf("%s: abc1.txt, abc3.txt, abc.txt written\n", a.positional[1].c_str());
  return 0;
}

// Compares without regard to case on the text's side only: text is a copy that is lowered here,
// while suffix must be passed in lower case. "Plan.PNG" becomes "plan.png" and matches ".png".
bool EndsWith(std::string text, const std::string& suffix) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which the bytes of a UTF-8 file name can be where char is signed.
  for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  // The length is tested first, since the subtraction is unsigned and would wrap round for a text
  // shorter than the suffix.
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Qt's notes about its surroundings (no runtime folder and the like) are not the operator's
// business; its real failures are.
void QuietQt(QtMsgType type, const QMessageLogContext&, const QString& message) {
  // An installed handler replaces Qt's own output, so a message not printed here is dropped. After
  // a fatal message Qt ends the process once the handler returns, which makes this line the last
  // word the user gets.
  if (type == QtCriticalMsg || type == QtFatalMsg)
    std::fprintf(stderr, "girdlemark-path: %s\n", message.toLocal8Bit().constData());
}

// The options are checked before any file is read. argc and argv are passed through for
// QGuiApplication, which is created only for a PNG.
int Preview(const Arguments& a, int argc, char** argv) {
  ExpectPositional(a, 1, "ABC");
  if (!a.Has("-o")) throw UsageError("-o OUT.png or -o OUT.svg is required");
  const std::string& out = a.Option("-o");
  bool png = EndsWith(out, ".png");
  // The ending of the output name is the only choice of format: .png leads to the image canvas,
  // .svg to the vector one, in upper or lower case.
  if (!png && !EndsWith(out, ".svg"))
    throw UsageError("-o " + out + ": the picture is written as .png or .svg");
  if (a.Has("--marks") && !a.Has("--para"))
    throw UsageError("--marks needs --para PARA: its scales turn half-steps into microns");

  // These live in this function because input keeps a plain pointer to parameters; both must last
  // until DrawPreview has returned.
  ParameterItems parameters;
  PreviewInput input;
  input.abc_path = a.positional[0];
  if (a.Has("--para")) {
    input.parameters_path = a.Option("--para");
    // The file is read whenever --para is given, even without --marks, so a faulty parameter file
    // stops the preview although its scales would not be used.
    parameters = ReadParameterItems(input.parameters_path);
    input.parameters = &parameters;
  }
  if (a.Has("--marks")) input.marks_path = a.Option("--marks");

  const int width = 1200, height = 860;
  DeviationSummary deviation;
  // The lambda captures by reference, so it prints what DrawPreview has put into deviation by the
  // time it is called; it must come after the drawing. Without marks nothing was measured and it
  // prints nothing.
  auto say_deviation = [&] {
    if (input.marks_path.empty()) return;
    std::fputs(DeviationText(deviation).c_str(), stdout);
  };
  // The SVG branch returns before any Qt application is made, so this format works without the
  // platform setup below.
  if (!png) {
    SvgCanvas canvas(out, width, height);
    DrawPreview(input, canvas, &deviation);
    say_deviation();
    return 0;
  }
  // Fonts need a GUI application; the offscreen platform needs no display and shows no window.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Installed before the application object is built, because Qt may already report on its
  // surroundings during construction. The platform variable has to be set by then too, as the
  // constructor picks the platform from it.
  qInstallMessageHandler(QuietQt);
  // Declared before the canvas so that it is destroyed after it. Qt keeps a reference to argc,
  // which holds here because the parameter outlives the application object.
  QGuiApplication app(argc, argv);
  ImageCanvas canvas(out, width, height);
  DrawPreview(input, canvas, &deviation);
  say_deviation();
  return 0;
}

// The plain words of a failure: its detail when that names what it concerns, else the full
// report.
std::string Message(const RuntimeError& e) {
  // With subject "a.txt", the detail "trace a.txt cannot be read" already says which file is meant
  // and is returned alone; a detail that leaves the name out gives way to what(), as does an empty
  // one. An empty subject leaves nothing to look for, so any detail that is not empty will do.
  if (!e.detail().empty() &&
      (e.subject().empty() || e.detail().find(e.subject()) != std::string::npos))
    return e.detail();
  return e.what();
}

// The decoded text is collected in full before a word is printed, so a trace that fails half way
// leaves stdout empty instead of showing a motion that stops early.
int DecodeTraceFile(const Arguments& a) {
  ExpectPositional(a, 1, "TRACE");
  const std::string& path = a.positional[0];
  // Comes before the open so that an unsuitable path is reported under the word "trace".
  RequireFile(path, "trace");
  std::ifstream trace(path, std::ios::binary);
  const std::string summary = DecodeTrace(trace);
  // Reading to the end sets eof. A stream that could not be opened, or that broke off on a read
  // error, arrives here without it, and the summary made so far is discarded.
  if (!trace.eof())
    throw RuntimeError(ErrorCode::PathFileAccessError, path, "trace " + path + " cannot be read");
  std::fputs(summary.c_str(), stdout);
  return 0;
}

// Returns the process exit status. The forms without a command are settled first, then the name,
// then the options, so the first mistake met in that order is the one reported.
int Run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    // The same text serves two cases: asked for, it goes to stdout with status 0; shown because no
    // argument was given, it goes to stderr with status 1, so a script does not take it for
    // output.
    std::fputs(kOverview, args.empty() ? stderr : stdout);
    return args.empty() ? 1 : 0;
  }
  if (args[0] == "--version") {
    std::printf("girdlemark-path %s\n", GIRDLEMARK_VERSION);
    return 0;
  }
  const std::string command = args[0];
  auto help = kHelp.find(command);
  // Checked ahead of the try block because the messages there name the command and point to its
  // --help, which exists only for a key of kHelp.
  if (help == kHelp.end()) {
    std::fprintf(stderr, "girdlemark-path: unknown command \"%s\"\n\n%s", command.c_str(),
                 kOverview);
    return 1;
  }
  // Covers the parsing as well as the command, so a bad option and a bad operand are reported in
  // the same form.
  try {
    std::vector<std::string> rest(args.begin() + 1, args.end());
    // The list holds the options of all commands together. An option that belongs to another
    // command thus gets through the parser and is refused below with a message that names both.
    Arguments a =
        ParseArguments(rest, {"--max-gap", "--para", "--marks", "-o", "--start", "--pass-time",
                              "--segment-rounding", "--height-travel", "--focus-travel", "--home",
                              "--drive-c", "--stone", "--since"});
    // Answered before the options and operands are checked against the command, so "convert
    // --help" works without EXPORT or DIR.
    if (a.help) {
      std::fputs(help->second.c_str(), stdout);
      return 0;
    }
    // A new option has to be added both here and to the list given to ParseArguments; in only one
    // of them it is still refused.
    const std::map<std::string, std::vector<std::string>> allowed = {
        {"import", {}},
        {"densify", {"--max-gap"}},
        {"polar", {}},
        {"convert", {"--max-gap", "--para"}},
        {"preview", {"-o", "--marks", "--para"}},
        {"estimate",
         {"--para", "--start", "--pass-time", "--segment-rounding", "--height-travel",
          "--focus-travel"}},
        {"check",
         {"--para", "--start", "--pass-time", "--segment-rounding", "--height-travel",
          "--focus-travel"}},
        {"check-settings", {"--home", "--drive-c"}},
        {"decode-trace", {}},
        {"journal", {"--stone", "--since"}}};
    for (const auto& option : a.options) {
      // at() throws for a command without a row, so this table must have the same keys as kHelp.
      // Commands without options have an empty row: "polar --para P" finds nothing in it and is
      // told that --para is not an option of polar.
      const auto& ok = allowed.at(command);
      if (std::find(ok.begin(), ok.end(), option.first) == ok.end())
        throw UsageError(option.first + " is not an option of " + command);
    }
    // The value returned by the command becomes the exit status unchanged, so a command can return
    // 1 as an answer, as journal verify does for a broken chain, without throwing.
    if (command == "import") return Import(a);
    if (command == "densify") return Densify(a);
    if (command == "polar") return Polar(a);
    if (command == "convert") return Convert(a);
    if (command == "estimate") return Estimate(a);
    if (command == "check") return Check(a);
    if (command == "check-settings") return CheckSettings(a);
    if (command == "decode-trace") return DecodeTraceFile(a);
    if (command == "journal") return Journal(a);
    // Preview is what remains once the other names have been compared. A command added to the
    // tables but not given a branch above would end up here and be run as a preview.
    return Preview(a, argc, argv);
  } catch (const UsageError& e) {
    // Wrong usage gets a pointer to the command's help; the RuntimeError handler below leaves it
    // out, since there the command line was understood and the work failed.
    std::fprintf(stderr, "girdlemark-path %s: %s\n(see girdlemark-path %s --help)\n",
                 command.c_str(), e.what(), command.c_str());
  } catch (const RuntimeError& e) {
    std::fprintf(stderr, "girdlemark-path %s: %s\n", command.c_str(), Message(e).c_str());
  }
  // Reached only from the two handlers, as every path through the try block returns.
  return 1;
}

}  // namespace
}  // namespace gm::path_tool

// Stands outside the namespaces because the runtime looks for a global main.
int main(int argc, char** argv) {
  return gm::path_tool::Run(argc, argv);
}
