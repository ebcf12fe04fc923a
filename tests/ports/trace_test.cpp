// The port trace: one line per port call, delay and yield, in the order made.
#include "ports/trace.h"

#include <gtest/gtest.h>

#include "motion/delay.h"
#include "ports/ports.h"
#include "support/station_fixture.h"
#include "toolkit/toolkit.h"

namespace gm {
namespace {

class TraceTest : public test::StationTest {};

TEST_F(TraceTest, LineShapes) {
  UseRegisterBlock(888);
  station->set_position(SimAxis::Height, -1000);  // height switch closed: card bit 0 reads 0
  StartCapture();
  out(888, 5);
  outw(888, 67 * 256);
  out(890, 4);  // control bit 2 set: the status register shows the (closed) height switch
  inpb(889);
  input_byte(1);
  outpor(769, 200);
  Delay(3);
  YieldToEvents();
  EXPECT_EQ(TraceLines(), (std::vector<std::string>{
                              "out 888 5",
                              "outw 888 17152",
                              "out 890 4",
                              "inpb 889 = 111",
                              "input_byte 1 = 254",
                              "outpor 769 200",
                              "delay 3",
                              "yield",
                          }));
  // The calls went on to the station unchanged.
  EXPECT_EQ(station->output_byte(), 200);
  EXPECT_EQ(station->control_register(), 4);
}

TEST_F(TraceTest, WrapperPassesTheRegisterBlockOn) {
  StartCapture();
  CurrentPortBackend().AttachRegisterBlock(632);
  EXPECT_EQ(station->register_base(), 632);
}

}  // namespace
}  // namespace gm
