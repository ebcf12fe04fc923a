// The busy-wait count-down.
#include "motion/delay.h"

#include "platform/runtime_error.h"
#include "platform/termination.h"
#include "platform/trace.h"

namespace gm {

namespace {
// Volatile so that the compiler keeps every pass of the loop: the pass is the system's unit of
// time, and a loop it could fold away would change the pacing of every step.
volatile uint64_t g_passes = 0;
}  // namespace

void Delay(int32_t n) {
  int64_t product = static_cast<int64_t>(n) * 1000;
  if (product > INT32_MAX || product < INT32_MIN) throw RuntimeError(ErrorCode::Overflow);
  TraceDelay(n);
  volatile int32_t t = static_cast<int32_t>(product);
  uint64_t passes = 0;
  while (t >= 0) {
    PollTermination();
    t = t - 1;
    ++passes;
  }
  g_passes = g_passes + passes;
}

void Delay(const Loose& n) {
  Delay(n.ToInt32());
}

uint64_t DelayPasses() {
  return g_passes;
}

}  // namespace gm
