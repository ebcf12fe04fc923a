// port-record-compare: checks one run of girdlemark in the QEMU guest. QEMU's record of the
// parallel ports (between the run's markers) must hold exactly girdlemark's --trace, by the rule
// of port_record.h, and the trace's writes must equal those of the same script on the simulated
// station on the host. Exit status 0 when both hold, 1 when not, 2 for a command line that
// cannot be used.
//
//   port-record-compare --qemu LOG --run N --marker-port P --trace GUEST [--host-trace HOST]
//                       [--control-port P] [--ppdev] [--switch-card-port P]
//   port-record-compare --qemu LOG --run N --marker-port P --final-output BASE
//                       [--laser-active high|low] [--require-laser-off]
//     (a run that ends in kill -9: what the output latch holds at the end of the run's section)
//   port-record-compare --qemu LOG --marker-port P --driver-load BASE
//     (the latch clocks of the accesses before the first marker: the kernel's driver loading)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "port_record.h"

namespace {

int Usage(const char* why) {
  std::fprintf(stderr, "port-record-compare: %s\n", why);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace gm::vm;
  std::string qemu, trace, host_trace;
  int run = -1, marker_port = -1, switch_card_port = 0, final_output_base = -1;
  int driver_load_base = -1;
  bool require_laser_off = false, laser_active_high = true;
  MatchRules rules;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (arg == "--ppdev") {
      rules.ppdev = true;
      rules.driver_irq_bit = true;
    } else if (arg == "--require-laser-off") {
      require_laser_off = true;
    } else if ((v = value()) == nullptr) {
      return Usage(("no value after " + arg).c_str());
    } else if (arg == "--qemu") {
      qemu = v;
    } else if (arg == "--trace") {
      trace = v;
    } else if (arg == "--host-trace") {
      host_trace = v;
    } else if (arg == "--run") {
      run = std::atoi(v);
    } else if (arg == "--marker-port") {
      marker_port = std::atoi(v);
    } else if (arg == "--control-port") {
      rules.control_port = std::atoi(v);
    } else if (arg == "--switch-card-port") {
      switch_card_port = std::atoi(v);
    } else if (arg == "--driver-load") {
      driver_load_base = std::atoi(v);
    } else if (arg == "--final-output") {
      final_output_base = std::atoi(v);
    } else if (arg == "--laser-active") {
      laser_active_high = std::strcmp(v, "low") != 0;
    } else {
      return Usage(("unknown option " + arg).c_str());
    }
  }
  if (!qemu.empty() && marker_port >= 0 && driver_load_base >= 0) {
    const std::vector<PortAccess> record = ReadQemuAccesses(qemu);
    std::vector<PortAccess> load;
    for (const PortAccess& a : record) {
      if (a.write && a.port == marker_port) break;
      load.push_back(a);
    }
    std::printf("the driver's accesses before the first run:\n%s", CountsByPort(load).c_str());
    LatchState state;
    for (const std::string& clock : LatchClocks(load, driver_load_base, &state))
      std::printf("  %s\n", clock.c_str());
    // In port mode 0 the output latch answers at 769 itself: every byte written there is taken.
    for (const PortAccess& a : load) {
      if (a.write && a.port == 769)
        std::printf("  port 769 takes %s\n", OutputByteMeaning(a.value).c_str());
    }
    return 0;
  }
  if (qemu.empty() || run < 0 || marker_port < 0) return Usage("--qemu, --run and --marker-port");
  if (trace.empty() && final_output_base < 0) return Usage("--trace or --final-output");

  std::string error;
  const std::vector<PortAccess> record = ReadQemuAccesses(qemu);
  size_t section_start = 0;
  const std::vector<PortAccess> section =
      RunSection(record, marker_port, run, &error, &section_start);
  if (!error.empty()) {
    std::printf("FAIL %s\n", error.c_str());
    return 1;
  }
  std::printf("QEMU's record of run %d:\n%s", run, CountsByPort(section).c_str());

  if (final_output_base >= 0) {
    const int output = FinalOutputByte(section, final_output_base);
    if (output < 0) {
      std::printf("FAIL no output byte was latched in run %d\n", run);
      return 1;
    }
    const bool firing = ((output & 64) != 0) == laser_active_high;
    std::printf("the output latch holds %d (0x%02x) at the end: laser %s\n", output, output,
                firing ? "ON" : "off");
    const size_t tail = section.size() < 12 ? section.size() : 12;
    std::printf("the last %zu accesses:\n", tail);
    for (size_t i = section.size() - tail; i < section.size(); ++i)
      std::printf("  %s\n", Describe(section[i]).c_str());
    if (require_laser_off && firing) {
      std::printf("FAIL the laser is left firing\n");
      return 1;
    }
    return 0;
  }

  const std::vector<PortAccess> guest = ReadTraceAccesses(trace, switch_card_port);
  std::printf("girdlemark's trace in the guest:\n%s", CountsByPort(guest).c_str());
  bool ok = true;
  const MatchResult match = MatchRecord(section, guest, rules);
  std::printf("%s QEMU's record against the guest's trace: %s\n", match.ok ? "ok" : "FAIL",
              match.report.c_str());
  ok = ok && match.ok;
  if (match.ok) {
    for (const char* side : {"before", "after"}) {
      const auto& list = std::strcmp(side, "before") == 0 ? match.before : match.after;
      if (list.empty()) continue;
      std::printf("the driver's accesses %s girdlemark's:\n", side);
      for (const PortAccess& a : list) std::printf("  %s\n", Describe(a).c_str());
    }
    if (rules.control_port >= 0 && !match.before.empty()) {
      // What the driver's accesses before girdlemark's first clock, from the registers as the
      // record left them before the run.
      LatchState state;
      LatchClocks(std::vector<PortAccess>(record.begin(),
                                          record.begin() + static_cast<long>(section_start)),
                  rules.control_port - 2, &state);
      const std::vector<std::string> clocks =
          LatchClocks(match.before, rules.control_port - 2, &state);
      std::printf("their latch clocks: %s\n", clocks.empty() ? "none" : "");
      for (const std::string& clock : clocks) std::printf("  %s\n", clock.c_str());
    }
  }
  if (!host_trace.empty()) {
    std::string report;
    const bool same = SameWrites(guest, ReadTraceAccesses(host_trace, switch_card_port), &report);
    std::printf("%s the guest's writes against the host's simulated station: %s\n",
                same ? "ok" : "FAIL", report.c_str());
    ok = ok && same;
  }
  return ok ? 0 : 1;
}
