// WriteOutputPort in the three port paths.
#include <gtest/gtest.h>

#include "files/runtime_error.h"
#include "motion/output_port.h"
#include "support/station_fixture.h"
#include "trace_reading.h"

namespace gm::test {
namespace {

class OutputPortTest : public StationTest {};

TEST_F(OutputPortTest, Mode1BelowThe16BitLimitUsesOut) {
  UseRegisterBlock(888);
  StartCapture();
  WriteOutputPort(67);
  WriteOutputPort(255);
  EXPECT_EQ(PortWrites(TraceLines()),
            (std::vector<PortWrite>{{"out", 888, 67}, {"out", 888, 255}}));
}

TEST_F(OutputPortTest, Mode1AboveThe16BitLimitSendsTheByteHighInOneWordWrite) {
  UseRegisterBlock(40000);
  StartCapture();
  WriteOutputPort(67);
  WriteOutputPort(255);
  // Low byte 0 at 40000, the output byte at 40001.
  EXPECT_EQ(PortWrites(TraceLines()),
            (std::vector<PortWrite>{{"outw", 40000, 67 * 256}, {"outw", 40000, 255 * 256}}));
}

TEST_F(OutputPortTest, Mode0GoesTo769WhateverPortBaseHolds) {
  m().PortMode = 0;
  StartCapture();
  WriteOutputPort(200);
  m().PortBase = 888;
  WriteOutputPort(255);
  EXPECT_EQ(PortWrites(TraceLines()),
            (std::vector<PortWrite>{{"outpor", 769, 200}, {"outpor", 769, 255}}));
}

TEST_F(OutputPortTest, ValueBeyond16BitsOverflowsBeforeAnyWrite) {
  UseRegisterBlock(888);
  StartCapture();
  EXPECT_THROW(WriteOutputPort(Loose(40000.0)), RuntimeError);
  EXPECT_TRUE(PortWrites(TraceLines()).empty());
}

TEST_F(OutputPortTest, Mode1WithoutABaseWritesNoPort) {
  // Only the port file sets mode 1 together with PortBase; should the base be missing, the
  // byte is not sent to port 0.
  m().PortMode = 1;
  StartCapture();
  WriteOutputPort(67);
  EXPECT_TRUE(PortWrites(TraceLines()).empty());
}

}  // namespace
}  // namespace gm::test
