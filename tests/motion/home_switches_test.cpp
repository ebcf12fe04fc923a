// ReadHomeSwitches: the register sequence, the status decoding and the switch card.
#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "motion/park_home.h"
#include "ports/ports.h"
#include "support/station_fixture.h"
#include "trace_reading.h"

namespace gm::test {
namespace {

// A port backend whose status readings are scripted: while the control register holds 6 (height
// switch selected) it answers from `height`, otherwise from `focus`, one value per reading.
class ScriptedPorts : public PortBackend {
 public:
  void Out(int16_t port, int16_t value) override {
    if (port == 890) control = value;
  }
  void OutW(int32_t, int32_t) override {}
  int32_t InpB(int32_t port) override {
    reads.push_back(port);
    std::deque<int32_t>& q = control == 6 ? height : focus;
    int32_t v = q.front();
    q.pop_front();
    return v;
  }
  int16_t InputByte(int16_t which) override {
    card_reads.push_back(which);
    return card;
  }
  void OutPor(int16_t, int16_t) override {}

  int control = -1;
  std::deque<int32_t> height, focus;
  std::vector<int32_t> reads;
  std::vector<int> card_reads;
  int16_t card = 0;
};

class HomeSwitchesTest : public StationTest {
 protected:
  void SetUp() override {
    StationTest::SetUp();
    FillTables();
    UseRegisterBlock(888);
  }
};

TEST_F(HomeSwitchesTest, RewritesThePhasesAndOutputsAroundTheTwoStatusReadings) {
  m().HeightPhase = 5;
  m().FocusPhase = 3;  // motor byte 72
  m().RotPhase = 2;
  m().OutputBits = 96;  // output byte 102
  StartCapture();
  int32_t word = ReadHomeSwitches();
  std::vector<std::string> lines = TraceLines();

  std::vector<PortWrite> expected;
  Repeat(expected, 4, {"out", 890, 2});
  Repeat(expected, 4, {"out", 888, 72});
  Repeat(expected, 4, {"out", 890, 6});  // height switch on status bit 4
  Repeat(expected, 4, {"out", 890, 2});
  Repeat(expected, 3, {"out", 888, 102});
  Repeat(expected, 4, {"out", 890, 0});  // focus switch on status bit 4
  EXPECT_EQ(PortWrites(lines), expected);
  EXPECT_EQ(CountLines(lines, "inpb 889 = "), 6);
  // The three readings sit between control 6 and control 2, and after control 0.
  ASSERT_EQ(lines.size(), 29u);
  for (size_t i : {12u, 13u, 14u, 26u, 27u, 28u}) EXPECT_EQ(lines[i].rfind("inpb 889", 0), 0u);
  // Both switches open on the station: all four decoded lines read 1.
  EXPECT_EQ(word, 255);
  EXPECT_EQ(station->motor_byte(), 72);
  EXPECT_EQ(station->output_byte(), 102);
}

TEST_F(HomeSwitchesTest, DecodesOnlyTheThirdReadingOfTheUpperStatusBits) {
  struct Case {
    int32_t status;
    int nibble;
  };
  // 8 for bit 6, 4 when bit 7 is clear, 2 for bit 5, 1 for bit 4; bits 0 to 3 and 8 up ignored.
  const Case cases[] = {{0x80, 0}, {0x00, 4}, {0x7F, 15}, {0x6F, 14}, {0xF0, 11},
                        {0x0F, 4}, {0x90, 1}, {0xA0, 2},  {0xC0, 8},  {0x1EF, 10}};
  auto ports = std::make_shared<ScriptedPorts>();
  InstallPortBackend(ports);
  for (const Case& c : cases) {
    // The first two readings of each set would give the opposite nibble.
    ports->height = {0x80, 0x80, c.status};
    ports->focus = {0x7F, 0x7F, 0x80};
    EXPECT_EQ(ReadHomeSwitches(), 0 * 16 + c.nibble) << std::hex << c.status;
    ports->height = {0x7F, 0x7F, 0x80};
    ports->focus = {0x80, 0x80, c.status};
    EXPECT_EQ(ReadHomeSwitches(), c.nibble * 16 + 0) << std::hex << c.status;
  }
  for (int32_t port : ports->reads) EXPECT_EQ(port, 889);
  EXPECT_TRUE(ports->card_reads.empty());
}

TEST_F(HomeSwitchesTest, Mode0ReadsTheSwitchCardWithItsSignAndTouchesNoRegister) {
  ResetMachine();
  FillTables();
  m().PortMode = 0;  // PortBase unset
  auto ports = std::make_shared<ScriptedPorts>();
  InstallPortBackend(ports);
  ports->card = -18;  // 0xFFEE: both switches closed
  EXPECT_EQ(ReadHomeSwitches(), -18);
  EXPECT_EQ(ports->card_reads, std::vector<int>{1});
  EXPECT_TRUE(ports->reads.empty());
  EXPECT_EQ(ports->control, -1);  // no control write

  // On the station: 0xFF with both open.
  InstallPortBackend(station);
  EXPECT_EQ(ReadHomeSwitches(), 0xFF);
  EXPECT_TRUE(station->stray_ports().empty());
  EXPECT_TRUE(station->stray_reads().empty());
}

}  // namespace
}  // namespace gm::test
