// Reading girdlemark's command line.
#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace gm::app {

namespace {

bool ParseInt(const std::string& text, int32_t* value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < std::numeric_limits<int32_t>::min() ||
      v > std::numeric_limits<int32_t>::max())
    return false;
  *value = static_cast<int32_t>(v);
  return true;
}

// A travel in millimetres: a positive decimal, kept in microns.
bool ParseTravel(const std::string& text, double* microns) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  double mm = std::strtod(text.c_str(), &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(mm) || mm <= 0) return false;
  *microns = mm * 1000;
  return true;
}

bool ValidPortsChoice(const std::string& choice) {
  if (choice == "sim" || choice == "dev-port" || choice == "ppdev") return true;
  for (const char* prefix : {"dev-port:", "ppdev:"}) {
    std::string p = prefix;
    if (choice.rfind(p, 0) == 0 && choice.size() > p.size()) return true;
  }
  return false;
}

}  // namespace

const char* HelpText() {
  return "Usage: girdlemark [OPTION]...\n"
         "The operator panel of the laser girdle-marking station.\n"
         "\n"
         "Files:\n"
         "  --home DIR               the program's folder, with para.txt and last.txt\n"
         "                           (default: the folder of the executable)\n"
         "  --accept-saved-position  after a run that did not end normally (its marker\n"
         "                           last.txt.moving still there), take last.txt as it\n"
         "                           stands: marking and rotate-and-mark do not wait for\n"
         "                           a homing that finds both switches\n"
         "  --drive-c DIR            the folder the paths c:\\... stand for\n"
         "                           (default: drive_c in the program's folder)\n"
         "Ports:\n"
         "  --ports sim              the simulated station (default)\n"
         "  --ports ppdev:/dev/parportN|ppdev:auto\n"
         "                           a parallel port through the kernel's ppdev driver; its\n"
         "                           base must be pci.dll's (auto: the port at that base)\n"
         "  --ports dev-port[:PATH]  byte access to the I/O space through PATH (/dev/port);\n"
         "                           needs CAP_SYS_RAWIO on the real device\n"
         "  --switch-card-port N     with dev-port: the port input_byte(1) reads\n"
         "  --trace FILE             every port call, delay and yield written to FILE, with the\n"
         "                           bytes as they reach the machine (below the laser\n"
         "                           interlock: a dry run shows no laser-on byte)\n"
         "  --journal FILE           the run journal (CSV, version 2: a row when an operation\n"
         "                           ends, each with the checksum of the row before) in FILE\n"
         "                           instead of journal.csv in the program's folder\n"
         "  --station NAME           the station's name in the journal (default: the host name)\n"
         "  --operator NAME          the operator's name in the journal (default: the login\n"
         "                           name)\n"
         "  --trace-routines FILE    the same with the bytes as the routines wrote them (above\n"
         "                           the laser interlock)\n"
         "  --laser-interlock        dry run: the laser output is held off in every byte sent,\n"
         "                           whatever the routines write (all other bits unchanged)\n"
         "Simulated station (with --ports sim):\n"
         "  --sim-height-switch N    height switch closed at or below N half-steps (-200)\n"
         "  --sim-focus-switch N     focus switch closed at or above N half-steps (200)\n"
         "  --sim-laser-active high|low\n"
         "                           level of output bit 6 that fires the laser (high)\n"
         "  --sim-base N             where the register block answers (888)\n"
         "  --marks FILE             every step made while the laser fires, appended to FILE\n"
         "Marking run:\n"
         "  --segment-rounding carried|per-segment\n"
         "                           carried (default): each axis follows the path as planned\n"
         "                           from the first record, the rounding's remainder carried\n"
         "                           from segment to segment, so it stands within half a step\n"
         "                           of every record; per-segment: every segment rounded by\n"
         "                           itself, the remainders lost (the old stations' arithmetic,\n"
         "                           their port calls byte for byte unless a run is stopped:\n"
         "                           then, in both modes, the spindle also makes up what its\n"
         "                           cut-short segment left undone; a fine path drifts)\n"
         "  --height-travel MM       a path whose height lies more than MM from where the run\n"
         "                           starts is refused before anything moves (50)\n"
         "  --focus-travel MM        the same for the focus, radius plus focus adjustment (50)\n"
         "Watching:\n"
         "  --console                the console beside the panel (girdlemark-console, a\n"
         "                           program of its own that reads what the panel publishes):\n"
         "                           STOP, the planned path, the position, what was marked, the\n"
         "                           run's progress and, on the simulated station, the station's\n"
         "                           own state; closing or killing it changes nothing here\n"
         "  --monitor                the old name of --console\n"
         "Pace:\n"
         "  --pass-time NS           one pass of the delay count-down lasts NS nanoseconds\n"
         "                           (fractions allowed), kept by the clock on any computer\n"
         "                           (default " GM_DEFAULT_PASS_TIME_TEXT
         "); raw: as fast as this computer counts\n"
         "  --frame-pass-time NS     the pass time of a frame (the console's Frame, click\n"
         "                           FrameButton): the marking path with the laser held off\n"
         "                           at the port, so a shorter pass cannot burn the stone;\n"
         "                           every wait shortens with it, the axes' own step delays\n"
         "                           too: choose one at which the motors still follow\n"
         "                           (default: the --pass-time)\n"
         "  --realtime               steady steps: the panel's thread at a real-time priority\n"
         "                           (SCHED_FIFO), its memory locked, on a core of its own;\n"
         "                           what is not permitted is said once, and the panel goes on\n"
         "Operator input:\n"
         "  --commands FILE          run a script of operator input once start-up is done,\n"
         "                           then close the panel; errors go to the standard error\n"
         "                           stream only. FILE must be a regular file (a named pipe\n"
         "                           or device is refused, exit 2). One command a line:\n"
         "                             click NAME | key K | focus NAME | type NAME TEXT |\n"
         "                             snapshot FILE | grab FILE | geometry FILE |\n"
         "                             grab-console FILE | close | @yield N COMMAND |\n"
         "                             @delay N click StopButton\n"
         "                           (K: one character, Esc, Space, Enter or Tab; @yield gives\n"
         "                           COMMAND at the N-th yield of the command above it, @delay\n"
         "                           the console's STOP inside its N-th Delay, where it does\n"
         "                           not yield; click StopButton is the console's STOP, with\n"
         "                           or without a console; grab-console needs --console;\n"
         "                           click FrameButton runs the path with the laser held\n"
         "                           off, click ResumeButton resumes a stopped run)\n"
         "  -h, --help               this text\n"
         "  --version                the program's version\n"
         "\n"
         "Lost output: a write of --trace, --trace-routines or --marks that fails (a full disk,\n"
         "the file size limit, a closed pipe) is said at once on the standard error stream and\n"
         "on the status line at its next change; the file ends with the line 'cut: write\n"
         "failed: REASON' where it can still take it, and the exit status is 1. A complete\n"
         "trace ends with the line 'end'.\n"
         "\n"
         "One panel per station: a second girdlemark on the same program folder, or on the same\n"
         "port (ppdev device, or register block or port 769 of the I/O space), is refused at\n"
         "start, before any port is touched, naming the folder or port and the other process.\n"
         "\n"
         "Signals: SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,\n"
         "SIGPROF and SIGXCPU hold the laser off at once, stop the operation in progress as Esc\n"
         "does and close the panel (the position is saved); a second signal ends the program at\n"
         "once; an error of that close goes to the standard error stream only, in no message\n"
         "box. SIGTSTP (Ctrl-Z), SIGTTIN and SIGTTOU hold the laser off for the rest of the\n"
         "run, stop the operation in progress as Esc does, then stop the program; continued\n"
         "(fg, SIGCONT), it serves on with the laser held off. SIGPIPE and SIGXFSZ are\n"
         "ignored: a closed pipe or a full file size is a write error. Anything else that ends\n"
         "the program (kill -9, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, the\n"
         "out-of-memory killer) is left to the guard.\n"
         "\n"
         "The guard: before its first port call the panel starts a process of its own\n"
         "(girdlemark --guard, in a process group of its own) that does nothing while the\n"
         "panel lives. When the panel ends without closing, or stops answering for 1 s while\n"
         "the laser output is at its active level (the guard then ends it with SIGKILL), the\n"
         "guard latches the last output byte with the laser off (vacuum, lights, view and\n"
         "coils as they were), appends its port calls to the --trace file after a line\n"
         "'guard REASON', says so on the standard error stream and ends. The position marker\n"
         "stays. No port is written without the guard.\n"
         "\n"
         "Exit status: 0 when the panel was closed, 1 after a run-time error (reported on the\n"
         "standard error stream, and in a message box when an operator is at the display), a\n"
         "cut output file (above) or when no display can be opened (DISPLAY and\n"
         "WAYLAND_DISPLAY unset, or the display refused; QT_QPA_PLATFORM=offscreen runs\n"
         "without one), 2 for a command line that cannot be used (a --commands file that\n"
         "cannot be read, holds a line that is not a command among them, or asks for the\n"
         "console's picture, grab-console, without --console), 3 when another panel holds the\n"
         "program folder or the port,\n"
         "128 + N when signal N ended it.\n";
}

bool ParseOptions(int argc, char** argv, Options* o, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-h") arg = "--help";
    std::string value;
    bool has_inline = false;
    if (arg.rfind("--", 0) == 0) {
      size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
        has_inline = true;
      }
    }
    if (arg == "--help" || arg == "--version" || arg == "--realtime") {
      if (has_inline) {
        *error = arg + " takes no value";
        return false;
      }
      (arg == "--help" ? o->help : arg == "--version" ? o->version : o->realtime) = true;
      continue;
    }
    // Every other option takes a value.
    auto take = [&]() -> bool {
      if (has_inline) return true;
      if (i + 1 >= argc) {
        *error = arg + " needs a value";
        return false;
      }
      value = argv[++i];
      return true;
    };
    auto number = [&](int32_t* target) -> bool {
      if (!take()) return false;
      if (!ParseInt(value, target)) {
        *error = arg + " needs a whole number, not '" + value + "'";
        return false;
      }
      return true;
    };
    auto text = [&](std::string* target) -> bool {
      if (!take()) return false;
      if (value.empty()) {
        *error = arg + " needs a value";
        return false;
      }
      *target = value;
      return true;
    };
    if (arg == "--home") {
      if (!text(&o->home)) return false;
    } else if (arg == "--drive-c") {
      if (!text(&o->drive_c)) return false;
    } else if (arg == "--ports") {
      if (!text(&o->ports)) return false;
      if (!ValidPortsChoice(o->ports)) {
        *error = "--ports needs sim, ppdev:DEVICE, ppdev:auto or dev-port[:PATH], not '" +
                 o->ports + "'";
        return false;
      }
    } else if (arg == "--switch-card-port") {
      if (!number(&o->switch_card_port)) return false;
      if (o->switch_card_port < 0 || o->switch_card_port > 65535) {
        *error = "--switch-card-port needs a port from 0 to 65535";
        return false;
      }
      o->switch_card_port_set = true;
    } else if (arg == "--pass-time") {
      if (!take()) return false;
      if (!ParsePassTime(value, &o->pass_time_ns)) {
        *error =
            "--pass-time needs a number of nanoseconds above 0 (at most 1000000000) or "
            "raw, not '" +
            value + "'";
        return false;
      }
    } else if (arg == "--frame-pass-time") {
      if (!take()) return false;
      double ns = 0;
      if (!ParsePassTime(value, &ns)) {
        *error =
            "--frame-pass-time needs a number of nanoseconds above 0 (at most 1000000000) or "
            "raw, not '" +
            value + "'";
        return false;
      }
      o->frame_pass_time_ns = ns;
    } else if (arg == "--journal") {
      if (!text(&o->journal)) return false;
    } else if (arg == "--station") {
      if (!text(&o->station)) return false;
    } else if (arg == "--operator") {
      if (!text(&o->operator_name)) return false;
    } else if (arg == "--trace") {
      if (!text(&o->trace)) return false;
    } else if (arg == "--segment-rounding") {
      if (!take()) return false;
      if (!ParseSegmentRounding(value, &o->marking.rounding)) {
        *error = "--segment-rounding needs carried or per-segment, not '" + value + "'";
        return false;
      }
    } else if (arg == "--height-travel" || arg == "--focus-travel") {
      if (!take()) return false;
      double* travel =
          arg == "--height-travel" ? &o->marking.height_travel : &o->marking.focus_travel;
      if (!ParseTravel(value, travel)) {
        *error = arg + " needs a distance in millimetres above 0, not '" + value + "'";
        return false;
      }
    } else if (arg == "--trace-routines") {
      if (!text(&o->trace_routines)) return false;
    } else if (arg == "--console" || arg == "--monitor") {
      o->monitor = true;
    } else if (arg == "--laser-interlock") {
      o->laser_interlock = true;
    } else if (arg == "--accept-saved-position") {
      o->accept_saved_position = true;
    } else if (arg == "--commands") {
      if (!text(&o->commands)) return false;
    } else if (arg == "--marks") {
      if (!text(&o->sim.marks_path)) return false;
      o->sim_settings_set = true;
    } else if (arg == "--sim-height-switch") {
      if (!number(&o->sim.height_switch_at)) return false;
      o->sim_settings_set = true;
    } else if (arg == "--sim-focus-switch") {
      if (!number(&o->sim.focus_switch_at)) return false;
      o->sim_settings_set = true;
    } else if (arg == "--sim-base") {
      if (!number(&o->sim.register_base)) return false;
      if (o->sim.register_base < 0 || o->sim.register_base > 65535) {
        *error = "--sim-base needs a port from 0 to 65535";
        return false;
      }
      o->sim_settings_set = true;
    } else if (arg == "--sim-laser-active") {
      if (!take()) return false;
      if (value != "high" && value != "low") {
        *error = "--sim-laser-active needs high or low, not '" + value + "'";
        return false;
      }
      o->sim.laser_active_high = value == "high";
      o->sim_settings_set = true;
    } else {
      *error = "unknown option '" + std::string(argv[i]) + "'";
      return false;
    }
  }
  const bool sim = o->ports == "sim";
  const bool dev_port = o->ports.rfind("dev-port", 0) == 0;
  if (o->sim_settings_set && !sim) {
    *error = "the --sim-* and --marks options need --ports sim";
    return false;
  }
  if (o->switch_card_port_set && !dev_port) {
    *error = "--switch-card-port needs --ports dev-port";
    return false;
  }
  return true;
}

}  // namespace gm::app
