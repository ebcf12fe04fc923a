// A port backend that throws its writes away and reads open switches: the machine without its
// port writes, so that a benchmark sees only the software's own cost (and, on the real station,
// the microsecond that each port write of the bus takes is left out).
#pragma once

#include <cstdint>

#include "ports/ports.h"

namespace gm::bench {

class DiscardingBackend : public PortBackend {
 public:
  void Out(int16_t, int16_t) override {}
  void OutW(int32_t, int32_t) override {}
  int32_t InpB(int32_t) override { return 0xFF; }
  int16_t InputByte(int16_t) override { return 0xFF; }
  void OutPor(int16_t, int16_t) override {}
};

}  // namespace gm::bench
