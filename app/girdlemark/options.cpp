// Reading girdlemark's command line.
#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace gm::app {

namespace {

// Takes the whole of `text` as a base-10 number. strtoll reports overflow only through errno, so
// errno is cleared first. The end pointer must reach the terminator, which refuses "12x", and the
// range test refuses "2147483648", which a long long holds but an int32_t does not. On false
// *value keeps what it had.
bool ParseInt(const std::string& text, int32_t* value) {
  // strtoll stops at once on the terminator of an empty string, so without this test "" would pass
  // the end check below and count as 0.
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
  // strtod also reads "inf" and "nan", which the finite test turns away. For "0.5" the stored
  // travel is 500.
  if (errno != 0 || *end != '\0' || !std::isfinite(mm) || mm <= 0) return false;
  *microns = mm * 1000;
  return true;
}

// Checks the form of the choice only; whether the device exists is not looked at here. A prefix
// must have something after it, so "ppdev:auto" passes and "ppdev:" does not. Code that later cuts
// the prefix off can therefore count on a non-empty rest.
bool ValidPortsChoice(const std::string& choice) {
  if (choice == "sim" || choice == "dev-port" || choice == "ppdev") return true;
  for (const char* prefix : {"dev-port:", "ppdev:"}) {
    std::string p = prefix;
    if (choice.rfind(p, 0) == 0 && choice.size() > p.size()) return true;
  }
  return false;
}

}  // namespace

// The usage line and one line per option; the reference is the manual page, girdlemark(1).
const char* HelpText() {
  // One literal joined at compile time, so GM_DEFAULT_PASS_TIME_TEXT must itself be a string
  // literal. The pointer stays valid for the program's life and is not to be freed.
  return "Usage: girdlemark [OPTION]...\n"
         "The operator panel of the laser girdle-marking station: a simulated station\n"
         "unless --ports names a real one.\n"
         "\n"
         "  --home DIR               the program's folder, with para.txt and last.txt\n"
         "  --drive-c DIR            the folder the paths c:\\... stand for (DIR/drive_c)\n"
         "  --accept-saved-position  after an abnormal end, take last.txt as it stands\n"
         "  --ports sim|ppdev:/dev/parportN|ppdev:auto|dev-port[:PATH]\n"
         "                           the simulated station (default) or a real port\n"
         "  --switch-card-port N     with dev-port: the port input_byte(1) reads\n"
         "  --trace FILE             every port call as it reaches the machine\n"
         "  --trace-routines FILE    every port call as the routines made it\n"
         "  --journal FILE           the run journal (default DIR/journal.csv)\n"
         "  --station NAME           the station's name in the journal (the host name)\n"
         "  --operator NAME          the operator's name in the journal (the login name)\n"
         "  --laser-interlock        dry run: the laser held off in every byte sent\n"
         "  --sim-height-switch N    simulated height switch closed at or below N (-200)\n"
         "  --sim-focus-switch N     simulated focus switch closed at or above N (200)\n"
         "  --sim-laser-active high|low  the level of output bit 6 that fires (high)\n"
         "  --sim-base N             where the simulated register block answers (888)\n"
         "  --marks FILE             every simulated step made while the laser fires\n"
         "  --segment-rounding carried|per-segment  how segments round (carried)\n"
         "  --height-travel MM       the height a path may lie from the run's start (50)\n"
         "  --focus-travel MM        the same for the focus (50)\n"
         "  --console                the console beside the panel (girdlemark-console)\n"
         "  --monitor                the old name of --console\n"
         "  --pass-time NS|raw       one pass of a Delay's count-down in ns "
         "(" GM_DEFAULT_PASS_TIME_TEXT
         ")\n"
         "  --frame-pass-time NS|raw the pass time of a frame (the --pass-time)\n"
         "  --realtime               real-time priority, locked memory, a core of its own\n"
         "  --commands FILE          run a script of operator input, then close\n"
         "  --guard                  the panel's own guard process (the panel starts it)\n"
         "  -h, --help               this text\n"
         "  --version                the program's version\n"
         "\n"
         "Files, script commands, signals, the guard and exit statuses: see girdlemark(1).\n";
}

// Walks the arguments once from left to right, so a repeated option keeps its last value. The
// first fault ends the walk, and what earlier options wrote stays in *o. Rules that tie two
// options together wait until after the loop, so that the order on the command line does not
// matter.
bool ParseOptions(int argc, char** argv, Options* o, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-h") arg = "--help";
    std::string value;
    bool has_inline = false;
    if (arg.rfind("--", 0) == 0) {
      // Only the first '=' splits, so "--home=/a=b" gives the option --home and the value "/a=b".
      // `has_inline` records that a value was attached even when it is empty, as in "--home=".
      size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
        has_inline = true;
      }
    }
    if (arg == "--help" || arg == "--version" || arg == "--realtime") {
      // These are plain switches: without this test "--realtime=no" would turn real-time on.
      if (has_inline) {
        *error = arg + " takes no value";
        return false;
      }
      (arg == "--help" ? o->help : arg == "--version" ? o->version : o->realtime) = true;
      continue;
    }
    // Every other option takes a value.
    auto take = [&]() -> bool {
      // An attached value is already in `value`, so the next argument must stay unread for the
      // loop.
      if (has_inline) return true;
      if (i + 1 >= argc) {
        *error = arg + " needs a value";
        return false;
      }
      // `i` is captured by reference, so the loop goes on after the value. The next argument is
      // taken whatever it looks like, which lets a negative number such as "--sim-height-switch
      // -200" through.
      value = argv[++i];
      return true;
    };
    // Fetches the value through take() and converts it with ParseInt. The target changes only on
    // success, and any narrower range is for the caller to check afterwards.
    auto number = [&](int32_t* target) -> bool {
      if (!take()) return false;
      if (!ParseInt(value, target)) {
        *error = arg + " needs a whole number, not '" + value + "'";
        return false;
      }
      return true;
    };
    // Refuses an empty value, whether written "--home=" or as an empty argument, because an empty
    // string in several Options fields means that the default applies.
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
      // The choice is stored before it is checked, so after a refusal o->ports holds the rejected
      // text, which the message quotes.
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
      // The flag tells a port given as 0 from the field's default of 0, so the check after the
      // loop sees that the option was used at all.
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
      // Parsed into a local because the field is an optional: it stays empty unless a usable value
      // was given, and empty means that frames use pass_time_ns.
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
      // Both travels follow the same rule, so only the destination differs. ParseTravel converts
      // on the way: "--height-travel 50" stores 50000 microns.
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
      // Noted for the check after the loop, since --ports may still follow. The simulator options
      // below set the same flag, even when the value given equals the default.
      o->sim_settings_set = true;
    } else if (arg == "--sim-height-switch") {
      if (!number(&o->sim.height_switch_at)) return false;
      o->sim_settings_set = true;
    } else if (arg == "--sim-focus-switch") {
      if (!number(&o->sim.focus_switch_at)) return false;
      o->sim_settings_set = true;
    } else if (arg == "--sim-base") {
      if (!number(&o->sim.register_base)) return false;
      // The number is already in the field when its range is tested, so a refused port stays
      // there; the false return is what tells the caller.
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
      // Only "high" and "low" get this far, so anything but "high" means low.
      o->sim.laser_active_high = value == "high";
      o->sim_settings_set = true;
    } else {
      *error = "unknown option '" + std::string(argv[i]) + "'";
      // take() has not run on this path, so argv[i] is still the argument as typed, and the
      // message shows it with any "=value" part.
      return false;
    }
  }
  // Looked at only now, when --ports has its final value: "--sim-base 888 --ports ppdev" is
  // refused in either order. Without --ports the choice is the default "sim", and the simulator
  // options are accepted.
  const bool sim = o->ports == "sim";
  // A prefix test is enough, as ValidPortsChoice lets through only "dev-port" itself and
  // "dev-port:" with a path.
  const bool dev_port = o->ports.rfind("dev-port", 0) == 0;
  if (o->sim_settings_set && !sim) {
    *error = "the --sim-* and --marks options need --ports sim";
    return false;
  }
  if (o->switch_card_port_set && !dev_port) {
    *error = "--switch-card-port needs --ports dev-port";
    return false;
  }
  // --help and --version do not cut the parse short, so a command line that holds them must also
  // pass every check above.
  return true;
}

}  // namespace gm::app
