// The port accesses of a run two ways: as girdlemark's --trace says it made them, and as QEMU
// recorded them at its emulated parallel ports; and the rule by which the two must agree.
//
// The comparison rule (the README's "The real driver" says the same):
//  - data bytes, status reads and the writes to port 769 are exact;
//  - control writes: bits 0-3 exact; bit 4 (the port's interrupt enable) may be set where the
//    kernel's parport driver carries it on every control write (the ppdev runs), else exact;
//    bits 5-7 exact;
//  - the driver's own accesses are allowed only before girdlemark's first access and after its
//    last, never in between;
//  - through ppdev a control read is served from the driver's copy and reaches no port;
//  - the guest's write sequence equals the host's of the same script on the simulated station
//    (the values read may differ there: the station's switches are not QEMU's).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gm::vm {

struct PortAccess {
  bool write = false;
  int32_t port = 0;
  int value = 0;
  int line = 0;  // line of the file it came from, for the report
};

// girdlemark's trace: out/outw/outpor are writes (outw as two byte writes, low byte first),
// inpb and input_byte reads (input_byte of the switch card at `switch_card_port`). Delays,
// yields, signals and every other line are not port accesses and are skipped.
std::vector<PortAccess> ReadTraceAccesses(const std::string& path, int32_t switch_card_port);

// QEMU's log of `-trace 'memory_region_ops_*'`: the accesses of the regions named 'parallel'.
std::vector<PortAccess> ReadQemuAccesses(const std::string& path);

// The accesses between the marker writes of run `run` (its number written to `marker_port` at
// the start, the number + 128 at the end); the markers themselves are left out.
// `first`, when given, gets the index in `record` of the section's first access.
std::vector<PortAccess> RunSection(const std::vector<PortAccess>& record, int32_t marker_port,
                                   int run, std::string* error, size_t* first = nullptr);

struct MatchRules {
  int32_t control_port = -1;    // the register block's control register (base + 2), or -1
  bool driver_irq_bit = false;  // the ppdev runs: control bit 4 may be set by the driver
  bool ppdev = false;           // control reads reach no port
};

struct MatchResult {
  bool ok = false;
  std::string report;              // what was compared; on failure, the first difference
  std::vector<PortAccess> before;  // the driver's accesses before girdlemark's first
  std::vector<PortAccess> after;   // and after its last
};

// Whether `record` is girdlemark's `expected` accesses with only driver accesses around them.
MatchResult MatchRecord(const std::vector<PortAccess>& record,
                        const std::vector<PortAccess>& expected, const MatchRules& rules);

// Whether two traces make the same writes in the same order; the first difference on failure.
bool SameWrites(const std::vector<PortAccess>& guest, const std::vector<PortAccess>& host,
                std::string* report);

// Per port: writes and reads, as a few lines for the report.
std::string CountsByPort(const std::vector<PortAccess>& accesses);

// The register block's latches as the record leaves them: the byte the output latch holds
// (taken from the data register on a falling control bit 1, or written to 769), -1 if none.
int FinalOutputByte(const std::vector<PortAccess>& record, int32_t base);

// The register block's two latches as a station wires them: the motor latch takes the data lines
// on a rising control bit 2, the output latch on a falling control bit 1.
struct LatchState {
  int data = -1;     // the data register as last written (-1: not yet)
  int control = -1;  // the control register as last written
};
// Follows `accesses` from `state` and says each latch clock they make, one line each ("the output
// latch takes 0xaa: laser bit 0, ..."); `state` is left as they leave it.
std::vector<std::string> LatchClocks(const std::vector<PortAccess>& accesses, int32_t base,
                                     LatchState* state);

// An output byte in words: "0xd9 (coils 9, view 1, vacuum ON, laser bit 1 ..., lights off)".
std::string OutputByteMeaning(int byte);

std::string Describe(const PortAccess& a);

}  // namespace gm::vm
