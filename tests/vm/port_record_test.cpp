// The comparison of QEMU's port record with girdlemark's trace: what it accepts, what it must not.
#include "port_record.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace gm::vm {
namespace {

// The unnamed stream is destroyed at the end of its statement, which flushes and closes the file,
// so a reader given the returned path finds the whole text. A second call with the same name
// replaces the first file's contents.
std::string WriteFile(const std::string& name, const std::string& text) {
  const std::string path = ::testing::TempDir() + "/" + name;
  std::ofstream(path) << text;
  return path;
}

// W and R build a write and a read with line number 0. A test that looks at line numbers in a
// report has to fill in the fourth field itself.
PortAccess W(int32_t port, int value) {
  return {true, port, value, 0};
}
PortAccess R(int32_t port, int value) {
  return {false, port, value, 0};
}

TEST(PortRecordTest, ReadsTheTraceAndTheRecord) {
  // Lines such as delay, yield, operation, signal and guard must yield no access. The outw line
  // must split into two byte writes, low byte first: 17152 is 0x4300, so 40000 gets 0 and 40001
  // gets 67.
  const std::string trace = WriteFile("trace.txt",
                                      "delay 0\nout 890 11\nout 888 72\nyield\noutw 40000 17152\n"
                                      "operation start home\ninpb 889 = 216\ninput_byte 1 = 0\n"
                                      "outpor 769 160\noperation end home\nsignal 15\n"
                                      "guard panel ended\nout 890 9\n");
  // The 768 is the port under which input_byte reads are listed, hence R(768, 0) below.
  const std::vector<PortAccess> t = ReadTraceAccesses(trace, 768);
  const std::vector<PortAccess> want = {W(890, 11),  W(888, 72), W(40000, 0), W(40001, 67),
                                        R(889, 216), R(768, 0),  W(769, 160), W(890, 9)};
  ASSERT_EQ(t.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(t[i].write, want[i].write) << i;
    EXPECT_EQ(t[i].port, want[i].port) << i;
    EXPECT_EQ(t[i].value, want[i].value) << i;
  }
  EXPECT_EQ(t[0].line, 2);

  const std::string log = WriteFile(
      "qemu.log",
      "memory_region_ops_write cpu 0 mr 0x1 addr 0x37b value 0x1 size 1 name 'parallel'\n"
      "memory_region_ops_write cpu 0 mr 0x2 addr 0x3f8 value 0x41 size 1 name 'serial'\n"
      "memory_region_ops_write cpu 0 mr 0x1 addr 0x37a value 0x1b size 1 name 'parallel'\n"
      "memory_region_ops_read cpu 0 mr 0x1 addr 0x379 value 0xd8 size 1 name 'parallel'\n"
      "memory_region_ops_write cpu 0 mr 0x1 addr 0x37b value 0x81 size 1 name 'parallel'\n");
  const std::vector<PortAccess> record = ReadQemuAccesses(log);
  // Five lines give four accesses, because the one on the serial region is dropped.
  ASSERT_EQ(record.size(), 4u);
  std::string error;
  // Port 891 is 0x37b. Its writes of 0x01 and 0x81 bracket run 1 and are left out of the section,
  // which leaves the control write and the status read.
  const std::vector<PortAccess> run = RunSection(record, 891, 1, &error);
  EXPECT_EQ(error, "");
  ASSERT_EQ(run.size(), 2u);
  EXPECT_EQ(run[0].port, 890);
  EXPECT_EQ(run[0].value, 0x1b);
  EXPECT_FALSE(run[1].write);
  // No write of 2 to the marker port exists, so the error text is the result under test here and
  // the returned section is ignored.
  RunSection(record, 891, 2, &error);
  EXPECT_NE(error.find("run 2: its start marker"), std::string::npos);
}

TEST(PortRecordTest, MatchFollowsTheRule) {
  const std::vector<PortAccess> trace = {W(890, 11), W(888, 72), W(890, 15), R(889, 0x7f),
                                         W(890, 9)};
  // The two flags are set together, as the --ppdev option does. The same record can pass under one
  // rule set and fail under the other.
  const MatchRules ppdev{890, true, true};
  const MatchRules dev_port{890, false, false};
  struct Case {
    const char* name;
    std::vector<PortAccess> record;
    MatchRules rules;
    bool ok;
  };
  // Each failing row departs from the trace in one respect that its rules do not forgive. In the
  // accepted ppdev row the control bytes 11, 15 and 9 appear as 0x1b, 0x1f and 0x19, that is with
  // bit 4 added, while 0x1c and the last read lie outside the matched stretch.
  const std::vector<Case> cases = {
      {"exact", trace, dev_port, true},
      {"driver's claim before, release after",
       {W(890, 0x1c), W(890, 0x1b), W(888, 72), W(890, 0x1f), R(889, 0x7f), W(890, 0x19),
        R(890, 0x19)},
       ppdev,
       true},
      {"bit 4 without the driver",
       {W(890, 0x1b), W(888, 72), W(890, 0x1f), R(889, 0x7f), W(890, 0x19)},
       dev_port,
       false},
      {"control bit 0 flipped",
       {W(890, 0x1c), W(890, 0x1a), W(888, 72), W(890, 0x1e), R(889, 0x7f), W(890, 0x18)},
       ppdev,
       false},
      {"control bit 5 is exact",
       {W(890, 0x3b), W(888, 72), W(890, 15), R(889, 0x7f), W(890, 9)},
       ppdev,
       false},
      {"data byte differs",
       {W(890, 11), W(888, 73), W(890, 15), R(889, 0x7f), W(890, 9)},
       dev_port,
       false},
      {"status read differs",
       {W(890, 11), W(888, 72), W(890, 15), R(889, 0x6f), W(890, 9)},
       dev_port,
       false},
      {"a driver access in between",
       {W(890, 11), W(888, 72), R(890, 11), W(890, 15), R(889, 0x7f), W(890, 9)},
       dev_port,
       false},
      {"a write short", {W(890, 11), W(888, 72), W(890, 15), R(889, 0x7f)}, dev_port, false},
      {"other port",
       {W(890, 11), W(768, 72), W(890, 15), R(889, 0x7f), W(890, 9)},
       dev_port,
       false},
  };
  for (const Case& c : cases) {
    const MatchResult m = MatchRecord(c.record, trace, c.rules);
    EXPECT_EQ(m.ok, c.ok) << c.name << ": " << m.report;
  }
  // Index 1 is the claim and release row, so inserting a case ahead of it changes what is checked
  // here. The extra accesses must be handed back in before and after, not just tolerated.
  const MatchResult claim = MatchRecord(cases[1].record, trace, ppdev);
  ASSERT_EQ(claim.before.size(), 1u);
  EXPECT_EQ(claim.before[0].value, 0x1c);
  ASSERT_EQ(claim.after.size(), 1u);
}

// Under the ppdev rules a control read in the trace may be absent from the record. With direct
// port access the same gap is a mismatch.
TEST(PortRecordTest, ThroughPpdevAControlReadReachesNoPort) {
  const std::vector<PortAccess> trace = {W(890, 11), R(890, 11), W(890, 9)};
  const std::vector<PortAccess> record = {W(890, 0x1b), W(890, 0x19)};
  EXPECT_TRUE(MatchRecord(record, trace, {890, true, true}).ok);
  EXPECT_FALSE(MatchRecord(record, trace, {890, false, false}).ok);
}

// Every control write differs in bit 0 while every data write agrees, so half of the accesses
// match. The report must still name the first control write and not some later place where more
// happens to line up.
TEST(PortRecordTest, AFlippedBitIsReportedAtTheFirstControlWrite) {
  std::vector<PortAccess> trace, record = {W(890, 0x1c)};  // the driver's claim first
  for (int pass = 0; pass < 8; ++pass) {
    for (int code : {11, 15, 11, 9}) {
      trace.push_back({true, 890, code, static_cast<int>(trace.size()) + 1});
      record.push_back({true, 890, (code ^ 1) | 0x10, static_cast<int>(record.size()) + 1});
      trace.push_back({true, 888, pass, static_cast<int>(trace.size()) + 1});
      record.push_back({true, 888, pass, static_cast<int>(record.size()) + 1});
    }
  }
  const MatchResult m = MatchRecord(record, trace, {890, true, true});
  EXPECT_FALSE(m.ok);
  // The first code is 11, or 0x0b. The record holds (11 ^ 1) | 0x10, which is 0x1a.
  EXPECT_NE(m.report.find("the trace's line 1 says write 890 (0x37a) 0x0b"), std::string::npos)
      << m.report;
  EXPECT_NE(m.report.find("saw write 890 (0x37a) 0x1a"), std::string::npos) << m.report;
}

// Only writes are compared: the status reads 1 and 2 differ and the first pair still passes.
// Positions in the report count from 1, and lists of unequal length fail even when the shorter one
// agrees throughout.
TEST(PortRecordTest, GuestAndHostWrites) {
  std::string report;
  EXPECT_TRUE(SameWrites({W(890, 11), R(889, 1)}, {W(890, 11), R(889, 2)}, &report)) << report;
  EXPECT_FALSE(SameWrites({W(890, 11)}, {W(890, 15)}, &report));
  EXPECT_NE(report.find("write 1 differs"), std::string::npos);
  EXPECT_FALSE(SameWrites({W(890, 11)}, {W(890, 11), W(888, 0)}, &report));
  EXPECT_NE(report.find("1 writes, the host 2"), std::string::npos);
}

// The byte that counts is the one on the data lines when bit 1 falls, so the later 0x03 leaves the
// result at 0xe0. For port 769 the last write wins.
TEST(PortRecordTest, FinalOutputByteIsTakenOnAFallingBit1) {
  // Control 11 -> 9 drops bit 1: the output latch takes the data lines (0xe0, laser bit set).
  EXPECT_EQ(FinalOutputByte({W(890, 11), W(888, 0xe0), W(890, 9), W(888, 0x03)}, 888), 0xe0);
  // Bit 1 never falls: nothing latched.
  EXPECT_EQ(FinalOutputByte({W(890, 9), W(888, 0xe0), W(890, 11)}, 888), -1);
  // Port mode 0: the byte written to 769.
  EXPECT_EQ(FinalOutputByte({W(769, 0xa0), W(769, 0xe0)}, 888), 0xe0);
}

TEST(PortRecordTest, LatchClocksOfAStationWiredToThePort) {
  // From a port's reset (control 0x0c): a rise and fall of bit 1 makes the output latch take the
  // data lines; from control 0, the claim's 0x1c rises bit 2 and the motor latch takes them.
  LatchState state;
  // 0x0c to 0x0e raises bit 1 and the return to 0x0c drops it, which makes one clock, not two. In
  // 0xaa the bit worth 64 is clear, hence laser bit 0.
  std::vector<std::string> clocks =
      LatchClocks({W(888, 0xaa), W(890, 0x0e), W(890, 0x0c)}, 888, &state);
  ASSERT_EQ(clocks.size(), 1u);
  EXPECT_NE(clocks[0].find("the output latch takes 0xaa"), std::string::npos) << clocks[0];
  EXPECT_NE(clocks[0].find("laser bit 0"), std::string::npos) << clocks[0];
  // The state carries over from the first call with control at 0x0c, where bit 2 is already high.
  // The write of 0 lowers it without a clock, and only then can 0x1c raise it.
  clocks = LatchClocks({W(890, 0), W(888, 0x33), W(890, 0x1c)}, 888, &state);
  ASSERT_EQ(clocks.size(), 1u);
  EXPECT_NE(clocks[0].find("the motor latch takes 0x33 (height coils 3, focus coils 3)"),
            std::string::npos)
      << clocks[0];
  // The state keeps the whole control byte, bit 4 included, for whatever call follows.
  EXPECT_EQ(state.control, 0x1c);
}

}  // namespace
}  // namespace gm::vm
