// The guard process's parts: its latch pass as the station's latches take it, the trace it
// completes after a panel that died with lines unwritten, and its watch of the connection and the
// heartbeat.
#include "guard/guard.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ports/guard_link.h"
#include "ports/line_output.h"
#include "ports/ports.h"
#include "ports/sim_station.h"
#include "ports/trace.h"
#include "support/station_fixture.h"

namespace gm {
namespace {

std::vector<std::string> Lines(const GuardWrite* writes, int count) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i)
    lines.push_back(
        std::string(writes[i].routine == GuardWrite::Routine::OutPor ? "outpor " : "out ") +
        std::to_string(writes[i].port) + " " + std::to_string(writes[i].value));
  return lines;
}

// The pass, fed to a station whose latches hold the laser on, leaves the laser off, every other
// output bit and the motor latch as they were, the motor byte on the data lines and control 0.
TEST(GuardOffPass, StationTakesTheLaserOffAndNothingElse) {
  struct Case {
    const char* name;
    OutputRoute route;
    bool off_level_bit_set;
    int output_on;  // as latched, the laser firing
    int output_off;
  } cases[] = {
      {"register block", OutputRoute::RegisterBlock, false, 64 | 32 | 3, 32 | 3},
      {"register block, inverted laser", OutputRoute::RegisterBlock, true, 128 | 16 | 9,
       64 | 128 | 16 | 9},
      {"port 769", OutputRoute::Port769, false, 64 | 12, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedStation station;
    station.AttachRegisterBlock(888);
    const int motor = 0x93;
    // What the panel latched before it died, in the panel's own protocol.
    if (c.route == OutputRoute::RegisterBlock) {
      for (int value : {11, 15, 11}) {
        station.Out(888, static_cast<int16_t>(motor));
        station.Out(890, static_cast<int16_t>(value));
      }
      station.Out(888, static_cast<int16_t>(c.output_on));
      station.Out(890, 9);
    } else {
      station.OutPor(769, static_cast<int16_t>(c.output_on));
    }
    ASSERT_EQ(station.output_byte(), c.output_on);

    LatchWord pass;
    pass.route = c.route;
    pass.base = 888;
    pass.motor_byte = c.route == OutputRoute::RegisterBlock ? motor : -1;
    pass.output_byte = c.output_on;
    pass.off_level_bit_set = c.off_level_bit_set;
    ASSERT_TRUE(pass.LaserActive());
    EXPECT_EQ(LatchWord::Unpack(pass.Pack()).Pack(), pass.Pack());

    GuardWrite writes[kMostGuardWrites];
    const int count = GuardOffPass(pass, writes);
    for (int i = 0; i < count; ++i) {
      if (writes[i].routine == GuardWrite::Routine::OutPor)
        station.OutPor(static_cast<int16_t>(writes[i].port), static_cast<int16_t>(writes[i].value));
      else
        station.Out(static_cast<int16_t>(writes[i].port), static_cast<int16_t>(writes[i].value));
    }
    EXPECT_EQ(station.output_byte(), c.output_off);
    if (c.route == OutputRoute::RegisterBlock) {
      EXPECT_EQ(station.motor_byte(), motor);
      EXPECT_EQ(station.data_register(), motor);
      EXPECT_EQ(station.control_register(), 0);
    }
  }
}

TEST(GuardOffPass, OnePassOfThePanelsControlCodes) {
  LatchWord pass;
  pass.route = OutputRoute::RegisterBlock;
  pass.base = 888;
  pass.motor_byte = 51;
  pass.output_byte = 64 | 3;
  GuardWrite writes[kMostGuardWrites];
  const int count = GuardOffPass(pass, writes);
  std::vector<std::string> expected;
  auto add = [&](const char* line, int times) { expected.insert(expected.end(), times, line); };
  add("out 890 11", 4);
  add("out 888 51", 4);
  add("out 890 15", 4);
  add("out 890 11", 4);
  add("out 888 3", 3);
  add("out 890 9", 4);
  add("out 888 51", 1);
  add("out 890 0", 1);
  EXPECT_EQ(Lines(writes, count), expected);
  EXPECT_EQ(GuardOffPass(LatchWord{}, writes), 0);  // nothing latched yet: nothing to write
}

// Where two texts part, as a short message ("same" when equal): traces of many lines.
std::string Difference(const std::string& got, const std::string& wanted) {
  if (got == wanted) return "same";
  size_t at = 0;
  while (at < got.size() && at < wanted.size() && got[at] == wanted[at]) ++at;
  const size_t from = at < 40 ? 0 : at - 40;
  return "at byte " + std::to_string(at) + " of " + std::to_string(got.size()) + " (wanted " +
         std::to_string(wanted.size()) + "): got [" + got.substr(from, 80) + "], wanted [" +
         wanted.substr(from, 80) + "]";
}

class GuardTraceTest : public test::StationTest {};

// Every field of the latch word comes back from its own bits, whatever the others hold: the
// guard reads what the panel stored, the held-off bit included.
TEST(LatchWordTest, EachFieldComesBackAloneAndBesideTheOthers) {
  LatchWord full;
  full.base = 0xFFFF;
  full.motor_byte = 0xFF;
  full.output_byte = 0xFF;
  full.route = OutputRoute::Port769;
  full.off_level_bit_set = true;
  full.held_off = true;
  auto same = [](const LatchWord& a, const LatchWord& b) {
    return a.base == b.base && a.motor_byte == b.motor_byte && a.output_byte == b.output_byte &&
           a.route == b.route && a.off_level_bit_set == b.off_level_bit_set &&
           a.held_off == b.held_off;
  };
  std::vector<LatchWord> words(7);  // [0] nothing set, then one field each
  words[1].base = 0xFFFF;
  words[2].motor_byte = 0xFF;
  words[3].output_byte = 0xFF;
  words[4].route = OutputRoute::Port769;
  words[5].off_level_bit_set = true;
  words[6].held_off = true;
  uint64_t seen = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(same(LatchWord::Unpack(words[i].Pack()), words[i]));
    EXPECT_EQ(seen & words[i].Pack(), 0u) << "two fields share a bit";
    seen |= words[i].Pack();
  }
  EXPECT_TRUE(same(LatchWord::Unpack(full.Pack()), full));
}

// The port layer's hold-off reaches the page the guard reads: a panel that stops beating after it
// is not taken for a hung one with the laser on, and the latches noted are kept.
TEST(GuardLink, AHoldOffNotedKeepsTheGuardFromTakingTheLaserForOn) {
  auto page = std::make_unique<GuardPage>();
  GuardPage* const before = guard_detail::page;
  guard_detail::page = page.get();
  LatchWord pass;
  pass.route = OutputRoute::RegisterBlock;
  pass.base = 888;
  pass.motor_byte = 0x93;
  pass.output_byte = 64 | 32 | 3;
  GuardNoteLatchPass(pass);
  ASSERT_TRUE(LatchWord::Unpack(page->latch.load()).LaserActive());
  GuardNoteHeldOff();
  guard_detail::page = before;

  const LatchWord held = LatchWord::Unpack(page->latch.load());
  EXPECT_TRUE(held.held_off);
  EXPECT_FALSE(held.LaserActive());
  EXPECT_EQ(held.motor_byte, 0x93);
  EXPECT_EQ(held.output_byte, 64 | 32 | 3);
  EXPECT_EQ(held.base, 888);
  // No beat at all for three timeouts, then the connection closes: ended, not hung.
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  std::thread panel([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::close(pair[0]);
  });
  EXPECT_EQ(WatchPanel(pair[1], *page, 100), PanelEnd::Ended);
  panel.join();
  ::close(pair[1]);
}

// Lines held back by a hold-off fill the page's deferred bytes and no byte further, however many
// come; released, the file has every line once and in order.
TEST_F(GuardTraceTest, AHoldOffKeepsNoMoreThanThePageHolds) {
  // The page with a fenced stretch of memory right after it.
  constexpr size_t kFence = 1 << 16;
  std::unique_ptr<char[]> memory(new char[sizeof(GuardPage) + kFence]);
  auto* page = new (memory.get()) GuardPage();
  char* const fence = memory.get() + sizeof(GuardPage);
  std::memset(fence, 0x5A, kFence);

  const std::string path = scratch + "/held.txt";
  std::string expected;
  {
    LineOutput output("the trace", path);
    output.ShareTail(page);
    output.HoldWrites();
    // Three times what the deferred bytes hold, in lines of several lengths.
    for (int i = 0; expected.size() < 3 * GuardPage::kDeferredBuffer; ++i) {
      const std::string line = "out 888 " + std::to_string(i * 7919 % 100003) + "\n";
      output.Write(line);
      expected += line;
      ASSERT_LE(page->Tail().deferred, static_cast<int64_t>(GuardPage::kDeferredBuffer));
    }
    output.ReleaseWrites();
    output.Close();
  }
  EXPECT_EQ(std::count(fence, fence + kFence, 0x5A), static_cast<long>(kFence))
      << "written beyond the page";
  EXPECT_EQ(Difference(ReadFile(path), expected), "same");
  page->~GuardPage();
}

// The trace of a panel that died with lines in its buffer, flushed or held back, or in the middle
// of a write: the guard's completion gives every line once, a fresh line, then its own.
TEST_F(GuardTraceTest, CompletedTraceHasEveryLineOnceThenTheGuards) {
  struct Case {
    const char* name;
    int lines;       // port calls traced before the death
    int held_from;   // the line from which a hold-off held the writes back (-1: none)
    bool cut_write;  // the last write reached the file only in part
  } cases[] = {
      {"all in the buffer", 50, -1, false},
      {"beyond a buffer's worth", 20000, -1, false},
      {"held back by a hold-off", 20000, 200, false},
      {"cut in the middle of a write", 20000, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseRegisterBlock(888);
    StartCapture();
    std::string expected;
    for (int i = 0; i < c.lines; ++i) {
      if (i == c.held_from) HoldTraceWrites();
      out(888, static_cast<int16_t>(i % 256));
      expected += "out 888 " + std::to_string(i % 256) + "\n";
    }
    const int fd = ::dup(MachineTraceFd());
    if (c.cut_write) {
      const char cut[] = "out 888 1\nout 88";
      ASSERT_EQ(::write(fd, cut, sizeof cut - 1), static_cast<ssize_t>(sizeof cut - 1));
    }
    GuardWrite writes[2] = {{GuardWrite::Routine::Out, 890, 11, 2},
                            {GuardWrite::Routine::OutPor, 769, 3, -1}};
    CompleteTrace(MachineTracePage(), fd, "the panel ended without closing", writes, 2);
    ::close(fd);
    EXPECT_EQ(Difference(ReadFile(trace_path), expected + "guard the panel ended without closing\n"
                                                          "out 890 11\noutpor 769 3\n"),
              "same");
    ReleaseTraceWrites();
    StopTrace();
  }
}

// The watch: how the panel ends, and whether the heartbeat keeps a laser that fires from being
// taken for a hung panel.
TEST(GuardWatch, EndsByGoodbyeDeathOrHangWithTheLaserOn) {
  struct Case {
    const char* name;
    bool laser_active;
    bool beating;
    enum { SaysGoodbye, Closes } then;
    PanelEnd expected;
    bool held_off = false;  // the port layer holds the laser off: the byte cannot fire it
  } cases[] = {
      {"goodbye", true, true, Case::SaysGoodbye, PanelEnd::Goodbye},
      {"death with the laser on", true, true, Case::Closes, PanelEnd::Ended},
      {"no beat, laser off", false, false, Case::Closes, PanelEnd::Ended},
      {"no beat, laser on", true, false, Case::Closes, PanelEnd::Hung},
      {"no beat, laser on but held off", true, false, Case::Closes, PanelEnd::Ended, true},
  };
  constexpr int64_t kTimeoutMs = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto page = std::make_unique<GuardPage>();
    LatchWord pass;
    pass.route = OutputRoute::RegisterBlock;
    pass.base = 888;
    pass.output_byte = c.laser_active ? 64 : 0;
    pass.held_off = c.held_off;
    page->latch.store(pass.Pack());
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // The panel's side: beats (or not) for four timeouts, then its ending.
    std::thread panel([&] {
      const auto until =
          std::chrono::steady_clock::now() + std::chrono::milliseconds(4 * kTimeoutMs);
      while (std::chrono::steady_clock::now() < until) {
        if (c.beating) page->beats.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (c.then == Case::SaysGoodbye) {
        EXPECT_EQ(::write(pair[0], kGuardGoodbyeWord, 3), 3);
      }
      ::close(pair[0]);
    });
    EXPECT_EQ(WatchPanel(pair[1], *page, kTimeoutMs), c.expected);
    panel.join();
    ::close(pair[1]);
  }
}

// A hung panel is ended before the pass; what is said names the byte and where it went.
TEST(GuardAct, EndsAHungPanelFirstAndSaysWhatItDid) {
  auto page = std::make_unique<GuardPage>();
  LatchWord pass;
  pass.route = OutputRoute::Port769;
  pass.output_byte = 64 | 128 | 5;
  page->latch.store(pass.Pack());
  page->device = GuardDevice::DevPort;
  std::vector<std::string> events;
  auto record = [&](const GuardWrite& w) {
    events.push_back("outpor " + std::to_string(w.value));
    return true;
  };
  const std::string said =
      ActOnPanelEnd(PanelEnd::Hung, *page, record, -1, [&] { events.push_back("panel ended"); });
  EXPECT_EQ(events,
            (std::vector<std::string>{"panel ended", "outpor 133", "outpor 133", "outpor 133"}));
  EXPECT_EQ(said,
            "girdlemark: guard: the panel has not answered for 1 s with the laser on and was ended "
            "(SIGKILL); the laser is latched off at the port: output byte 133 (vacuum, lights, "
            "view and the coils as they were)\n");
  auto failing = [](const GuardWrite&) {
    errno = EIO;
    return false;
  };
  // The word for the status block once the whole pass reached the port, and only then.
  int latched_off = 0;
  auto note = [&] { ++latched_off; };
  ActOnPanelEnd(PanelEnd::Ended, *page, record, -1, nullptr, note);
  EXPECT_EQ(latched_off, 1);
  EXPECT_EQ(ActOnPanelEnd(PanelEnd::Ended, *page, failing, -1, nullptr, note),
            "girdlemark: guard: the panel ended without closing (killed, crashed or ended by a "
            "signal); the laser could not be latched off at the port: Input/output error\n");
  EXPECT_EQ(ActOnPanelEnd(PanelEnd::Goodbye, *page, record, -1, nullptr, note), "");
  page->latch.store(LatchWord().Pack());  // nothing was latched yet
  ActOnPanelEnd(PanelEnd::Ended, *page, record, -1, nullptr, note);
  EXPECT_EQ(latched_off, 1);
}

// The /dev/port writer puts each byte at its port's offset (here a regular file).
TEST_F(GuardTraceTest, DevPortWriterReachesThePortsOffsets) {
  const std::string path = WriteFile("port", std::string(1024, '\0'));
  const int fd = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  const GuardDeviceWrite write = DeviceWriter(GuardDevice::DevPort, fd);
  EXPECT_TRUE(write({GuardWrite::Routine::Out, 888, 51, 0}));
  EXPECT_TRUE(write({GuardWrite::Routine::Out, 890, 9, 2}));
  EXPECT_TRUE(write({GuardWrite::Routine::OutPor, 769, 12, -1}));
  ::close(fd);
  const std::string ports = ReadFile(path);
  EXPECT_EQ(ports[888], 51);
  EXPECT_EQ(ports[890], 9);
  EXPECT_EQ(ports[769], 12);
}

}  // namespace
}  // namespace gm
