// The command line of girdlemark: where its files are, which ports it drives, the simulated
// station's settings, the marking run's rounding and travel, the pace of its steps, a port trace
// and a script of operator input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "marking/run_settings.h"
#include "motion/delay.h"
#include "ports/sim_station.h"

namespace gm::app {

struct Options {
  bool help = false;
  bool version = false;
  std::string home;           // empty: the executable's folder
  std::string drive_c;        // empty: drive_c in the program's folder
  std::string ports = "sim";  // "sim", "ppdev[:DEVICE]" or "dev-port[:PATH]"
  int32_t switch_card_port = 0;
  bool switch_card_port_set = false;
  std::string trace;           // the port calls as they reach the machine
  std::string trace_routines;  // the port calls as the routines made them
  std::string commands;
  bool monitor = false;          // the console beside the panel (--console, --monitor)
  bool laser_interlock = false;  // dry run: the laser bit held at its off level in every byte sent
  bool accept_saved_position = false;  // a position marker found at start does not lock marking
  MarkingRunSettings marking;          // --segment-rounding, --height-travel, --focus-travel
  SimSettings sim;
  bool sim_settings_set = false;             // any --sim-* or --marks option
  double pass_time_ns = kDefaultPassTimeNs;  // 0: the free-running count-down (raw)
  std::optional<double> frame_pass_time_ns;  // a frame's pass time; none: pass_time_ns
  std::string journal;                       // empty: journal.csv in the program's folder
  std::string station;                       // the journal's station; empty: the host name
  std::string operator_name;                 // the journal's operator; empty: the login name
  bool realtime = false;  // the port thread at a real-time priority, locked, on its own core
};

// Reads the options after the program name. False with `error` naming the option at fault.
bool ParseOptions(int argc, char** argv, Options* options, std::string* error);
const char* HelpText();

}  // namespace gm::app
