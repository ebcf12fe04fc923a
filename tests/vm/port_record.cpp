// Reading girdlemark's trace and QEMU's record of the parallel ports, and comparing them.
#include "port_record.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "station/latch_protocol.h"

namespace gm::vm {

namespace {

// Brings two kinds of log, girdlemark's trace and QEMU's record, into one list form and checks
// that they tell the same story. The readers keep each access's line number, so a mismatch can be
// traced back to its file. A run is cut out of QEMU's record by its marker writes, and the matcher
// then looks for the trace as one unbroken stretch inside that section. The latch functions replay
// the same accesses through a LatchDecoder to say what the hardware latches would hold.
std::string Hex(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%02x", value);
  return text;
}

// One access of the record against the one girdlemark's trace says it made.
bool Agrees(const PortAccess& got, const PortAccess& want, const MatchRules& rules) {
  // Direction and port must agree under every rule; only the value of a control write can be given
  // some room.
  if (got.write != want.write || got.port != want.port) return false;
  if (!got.write || got.port != rules.control_port) return got.value == want.value;
  // Control bit 4 enables the port's interrupt; the kernel's parport driver keeps it set on every
  // control write once the port has an interrupt line.
  const int bit4 = 0x10;
  // With the rule on, 0x1c agrees with 0x0c because only bit 4 differs, while 0x0d still does not.
  if (rules.driver_irq_bit) return (got.value & ~bit4) == (want.value & ~bit4);
  return got.value == want.value;
}

}  // namespace

std::string Describe(const PortAccess& a) {
  return std::string(a.write ? "write " : "read ") + std::to_string(a.port) + " (" + Hex(a.port) +
         ") " + Hex(a.value) + " = " + std::to_string(a.value);
}

std::vector<PortAccess> ReadTraceAccesses(const std::string& path, int32_t switch_card_port) {
  std::vector<PortAccess> accesses;
  std::ifstream in(path);
  std::string text;
  int line = 0;
  while (std::getline(in, text)) {
    ++line;
    std::istringstream words(text);
    std::string routine;
    int32_t port = 0;
    // If no number follows the word, the stream fails and the value reads below fail with it, so
    // the line yields no access.
    words >> routine >> port;
    if (routine == "out" || routine == "outpor") {
      int value = 0;
      if (words >> value) accesses.push_back({true, port, value & 0xFF, line});
    } else if (routine == "outw") {
      int value = 0;
      // The low byte goes to the port and the high byte to the next one: 4660 (0x1234) to port 888
      // becomes 0x34 at 888 and 0x12 at 889. Both keep the same line number.
      if (words >> value) {
        accesses.push_back({true, port, value & 0xFF, line});
        accesses.push_back({true, port + 1, (value >> 8) & 0xFF, line});
      }
    } else if (routine == "inpb" || routine == "input_byte") {
      std::string equals;
      int value = 0;
      // A read counts only in the form "inpb 889 = 120". For input_byte the number after the word
      // is not taken as the port; the switch card's port given by the caller is used instead.
      if (words >> equals >> value && equals == "=") {
        accesses.push_back(
            {false, routine == "inpb" ? port : switch_card_port, value & 0xFF, line});
      }
    }
  }
  return accesses;
}

// Keeps the lines that name a parallel region, are a read or a write, and have both an address and
// a value; other lines are passed over but still counted, so line numbers match the file.
std::vector<PortAccess> ReadQemuAccesses(const std::string& path) {
  // memory_region_ops_write cpu 0 mr 0x55.. addr 0x37a value 0xc size 1 name 'parallel'
  std::vector<PortAccess> accesses;
  std::ifstream in(path);
  std::string text;
  int line = 0;
  while (std::getline(in, text)) {
    ++line;
    if (text.find("name 'parallel'") == std::string::npos) continue;
    const bool write = text.find("memory_region_ops_write") != std::string::npos;
    if (!write && text.find("memory_region_ops_read") == std::string::npos) continue;
    const size_t addr = text.find(" addr ");
    const size_t value = text.find(" value ");
    if (addr == std::string::npos || value == std::string::npos) continue;
    PortAccess a;
    a.write = write;
    // The offsets 6 and 7 are the lengths of " addr " and " value ", so parsing starts at the
    // number. Base 16 accepts the 0x prefix: 0x37a gives port 890.
    a.port = static_cast<int32_t>(std::strtol(text.c_str() + addr + 6, nullptr, 16));
    a.value = static_cast<int>(std::strtol(text.c_str() + value + 7, nullptr, 16)) & 0xFF;
    a.line = line;
    accesses.push_back(a);
  }
  return accesses;
}

std::vector<PortAccess> RunSection(const std::vector<PortAccess>& record, int32_t marker_port,
                                   int run, std::string* error, size_t* first) {
  // The record's size stands for "start marker not seen yet".
  size_t begin = record.size();
  for (size_t i = 0; i < record.size(); ++i) {
    const PortAccess& a = record[i];
    if (!a.write || a.port != marker_port) continue;
    // Run 3 starts at a written 3 and ends at 131. Values in the record are single bytes, so a run
    // number above 127 would have no end marker to find. Once a start is found, a repeated start
    // value does not move it.
    if (a.value == run && begin == record.size()) {
      begin = i + 1;
    } else if (a.value == run + 128 && begin != record.size()) {
      // This index lets the caller relate the section to the whole record. It is optional, while
      // `error` must point to a string.
      if (first) *first = begin;
      return std::vector<PortAccess>(record.begin() + static_cast<long>(begin),
                                     record.begin() + static_cast<long>(i));
    }
  }
  *error = "run " + std::to_string(run) + ": its " + (begin == record.size() ? "start" : "end") +
           " marker is not in QEMU's record";
  return {};
}

MatchResult MatchRecord(const std::vector<PortAccess>& record,
                        const std::vector<PortAccess>& all_expected, const MatchRules& rules) {
  std::vector<PortAccess> expected;
  for (const PortAccess& a : all_expected) {
    // Such a read is answered from the driver's copy, so waiting for it in QEMU's record would
    // fail a good run.
    if (rules.ppdev && !a.write && a.port == rules.control_port) continue;
    expected.push_back(a);
  }
  MatchResult result;
  if (expected.empty()) {
    // An empty sequence would match at the first position, so a trace without accesses is made a
    // failure.
    result.ok = false;
    result.report = "girdlemark's trace holds no port access";
    return result;
  }
  // The earliest start from which the whole of girdlemark's sequence follows. On failure the
  // start that got furthest is reported, ties going to the start along which most of the next
  // accesses agree (a fault that changes one bit of every control write still lines up there).
  auto window_agreement = [&](size_t start) {
    // Unlike the main search this does not stop at the first mismatch; it counts how many of up to
    // 64 pairs agree.
    size_t agree = 0;
    for (size_t k = 0; k < 64 && k < expected.size() && start + k < record.size(); ++k)
      agree += Agrees(record[start + k], expected[k], rules) ? 1 : 0;
    return agree;
  };
  size_t best_start = 0, best_length = 0, best_window = 0;
  // Only starts that leave room for the whole sequence are tried, which keeps start + n inside the
  // record in the loop below.
  for (size_t start = 0; start + expected.size() <= record.size(); ++start) {
    size_t n = 0;
    while (n < expected.size() && Agrees(record[start + n], expected[n], rules)) ++n;
    // The rest of the record is split around the match: 10 accesses with 6 matched from index 3
    // leave 3 before and 1 after.
    if (n == expected.size()) {
      result.ok = true;
      result.before.assign(record.begin(), record.begin() + static_cast<long>(start));
      result.after.assign(record.begin() + static_cast<long>(start + n), record.end());
      result.report = "all " + std::to_string(expected.size()) +
                      " accesses of girdlemark's trace reached the ports in order, value and "
                      "count; the driver's own: " +
                      std::to_string(result.before.size()) + " before the first, " +
                      std::to_string(result.after.size()) + " after the last";
      return result;
    }
    // The first start is taken even with no agreement, so that later ties have a real window count
    // to beat.
    if (start == 0 || n > best_length) {
      best_start = start;
      best_length = n;
      best_window = window_agreement(start);
    } else if (n == best_length) {
      const size_t window = window_agreement(start);
      // Strictly greater, so on an equal count the earlier start stays.
      if (window > best_window) {
        best_start = start;
        best_window = window;
      }
    }
  }
  std::ostringstream why;
  why << "QEMU's record (" << record.size() << " accesses) does not hold girdlemark's trace ("
      << expected.size() << " accesses) with only driver accesses around it";
  // Both indexes must be in range before the differing pair can be quoted.
  if (best_start + best_length < record.size() && best_length < expected.size()) {
    const PortAccess& want = expected[best_length];
    const PortAccess& got = record[best_start + best_length];
    why << "; furthest agreement: " << best_length << " accesses from record line "
        << (best_start < record.size() ? record[best_start].line : 0) << "; then the trace's line "
        << want.line << " says " << Describe(want) << " but QEMU's line " << got.line << " saw "
        << Describe(got);
  } else {
    why << "; the record ends after " << best_length << " agreeing accesses";
  }
  result.report = why.str();
  return result;
}

bool SameWrites(const std::vector<PortAccess>& guest, const std::vector<PortAccess>& host,
                std::string* report) {
  // Pointers into the caller's lists keep the line numbers for the report without copying the
  // accesses. Reads are dropped here because their values may differ between guest and host.
  std::vector<const PortAccess*> g, h;
  for (const PortAccess& a : guest)
    if (a.write) g.push_back(&a);
  for (const PortAccess& a : host)
    if (a.write) h.push_back(&a);
  // The common part is compared first, so a differing write is reported ahead of a difference in
  // length.
  for (size_t i = 0; i < g.size() && i < h.size(); ++i) {
    if (g[i]->port != h[i]->port || g[i]->value != h[i]->value) {
      *report = "write " + std::to_string(i + 1) + " differs: the guest's trace line " +
                std::to_string(g[i]->line) + " " + Describe(*g[i]) + ", the host's line " +
                std::to_string(h[i]->line) + " " + Describe(*h[i]);
      return false;
    }
  }
  if (g.size() != h.size()) {
    *report = "the guest made " + std::to_string(g.size()) + " writes, the host " +
              std::to_string(h.size());
    return false;
  }
  *report = "the same " + std::to_string(g.size()) + " writes in the guest and on the host";
  return true;
}

std::string CountsByPort(const std::vector<PortAccess>& accesses) {
  std::map<int32_t, std::pair<long, long>> counts;  // port -> writes, reads
  // A port's first access creates its pair at zero, and the map lists the ports in ascending
  // order.
  for (const PortAccess& a : accesses) (a.write ? counts[a.port].first : counts[a.port].second)++;
  std::string text;
  for (const auto& [port, wr] : counts) {
    text += "  port " + std::to_string(port) + " (" + Hex(port) + "): " + std::to_string(wr.first) +
            " writes, " + std::to_string(wr.second) + " reads\n";
  }
  return text;
}

namespace {

// For example 0xaa gives coils 10, view 0, vacuum off, laser bit 0 and lights off. The byte alone
// does not tell which level fires the laser, so the text names the wiring under which it would.
std::string OutputBits(int byte) {
  // Bits 0-3 the spindle's coils, 4 the camera view, 5 vacuum (1 = off), 6 laser, 7 lights
  // (1 = off).
  return "coils " + std::to_string(byte & 15) + ", view " + std::to_string((byte >> 4) & 1) +
         ", vacuum " + ((byte & 32) ? "off" : "ON") + ", laser bit " +
         std::to_string((byte >> 6) & 1) +
         ((byte & 64) ? " (fires where active high)" : " (fires where active low)") + ", lights " +
         ((byte & 128) ? "off" : "ON");
}

}  // namespace

std::string OutputByteMeaning(int byte) {
  return Hex(byte) + " (" + OutputBits(byte) + ")";
}

std::vector<std::string> LatchClocks(const std::vector<PortAccess>& accesses, int32_t base,
                                     LatchState* state) {
  std::vector<std::string> clocks;
  // An unknown control register stands at a port's reset value.
  LatchDecoder latches(base, state->control < 0 ? 0x0C : state->control);
  // Replays the data byte left by the previous call, so a latch clocked before the next data write
  // still takes the right value.
  if (state->data >= 0) latches.Write(base + kDataRegister, state->data);
  for (const PortAccess& a : accesses) {
    if (!a.write || (!latches.IsData(a.port) && !latches.IsControl(a.port))) continue;
    // Taken before Write, which moves the decoder on to the new control value.
    const int before = latches.control();
    const LatchClock clock = latches.Write(a.port, a.value);
    if (latches.IsData(a.port)) {
      state->data = a.value;
      continue;
    }
    // A negative byte means no data write has been seen, so the text says so instead of inventing
    // a value.
    const std::string data = clock.byte < 0 ? "what the lines hold" : Hex(clock.byte);
    // The motor byte holds two coil patterns: 0x95 is height coils 5 and focus coils 9.
    if (clock.motor_takes) {
      clocks.push_back("control " + Hex(before) + " -> " + Hex(a.value) +
                       ": rising bit 2, the motor latch takes " + data +
                       (clock.byte < 0
                            ? ""
                            : " (height coils " + std::to_string(clock.byte & 15) +
                                  ", focus coils " + std::to_string(clock.byte >> 4) + ")"));
    }
    // Tested separately from the motor latch, since one control write can clock both: 0x02 to 0x04
    // raises bit 2 and drops bit 1, and gives two lines.
    if (clock.output_takes) {
      clocks.push_back("control " + Hex(before) + " -> " + Hex(a.value) +
                       ": falling bit 1, the output latch takes " + data +
                       (clock.byte < 0 ? "" : " (" + OutputBits(clock.byte) + ")"));
    }
    // Stored so that the next call sees an edge that falls between two lists of accesses.
    state->control = a.value;
  }
  return clocks;
}

// Replays the writes from the decoder's own starting state and keeps the byte of the last output
// clock.
int FinalOutputByte(const std::vector<PortAccess>& record, int32_t base) {
  LatchDecoder latches(base);
  int output = -1;
  for (const PortAccess& a : record) {
    if (!a.write) continue;
    const LatchClock clock = latches.Write(a.port, a.value);
    // The output latch takes the data lines when control bit 1 falls (idle low until written),
    // and every byte written to 769.
    if (clock.output_takes) output = clock.byte < 0 ? 0 : clock.byte;
  }
  // Still -1 when nothing clocked the output latch, which keeps that case apart from a latched 0.
  return output;
}

}  // namespace gm::vm
