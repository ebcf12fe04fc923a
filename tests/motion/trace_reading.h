// Reading a captured port trace in the motion tests: the port writes in order, and counts of
// the other line kinds (a trace's closing line "end" is neither).
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace gm::test {

struct PortWrite {
  std::string routine;  // out, outw or outpor
  int port;
  int value;
  bool operator==(const PortWrite& o) const {
    return routine == o.routine && port == o.port && value == o.value;
  }
};

inline std::ostream& operator<<(std::ostream& os, const PortWrite& w) {
  return os << w.routine << ' ' << w.port << ' ' << w.value;
}

// The writes among the trace lines, in the order made.
inline std::vector<PortWrite> PortWrites(const std::vector<std::string>& lines) {
  std::vector<PortWrite> writes;
  for (const std::string& line : lines) {
    std::istringstream in(line);
    PortWrite w;
    in >> w.routine;
    if (w.routine != "out" && w.routine != "outw" && w.routine != "outpor") continue;
    in >> w.port >> w.value;
    writes.push_back(w);
  }
  return writes;
}

// Lines that begin with `prefix` ("delay ", "yield", "inpb ", "input_byte ").
inline int CountLines(const std::vector<std::string>& lines, const std::string& prefix) {
  int n = 0;
  for (const std::string& line : lines)
    if (line.compare(0, prefix.size(), prefix) == 0) ++n;
  return n;
}

// `times` writes of the same kind, for building expected sequences.
inline void Repeat(std::vector<PortWrite>& into, int times, const PortWrite& w) {
  for (int i = 0; i < times; ++i) into.push_back(w);
}

}  // namespace gm::test
