// The clicks the console asks of the idle panel through the status block: the console's own
// buttons run as a script's click does; any other name is taken and nothing is done.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/record_writer.h"
#include "files/paths.h"
#include "marking/run_journal.h"
#include "panel/console_link.h"
#include "panel_fixture.h"
#include "status/status_block.h"

namespace gm::test {
namespace {

class ConsoleLinkTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    RecordWriter abc(DrivePath(kAbcPath));
    abc.WriteRecordOfNumbers(1000, 0, 0);
    abc.WriteRecordOfNumbers(1000, 10, 9);
    abc.Close();
    Start();
    StartConsoleLink(panel());
  }
  // Asks the click as the console does and lets the panel's idle poll take it.
  void Ask(const std::string& name) {
    StatusBlock& block = PublishedBlock();
    std::memset(block.request_name, 0, kRequestNameChars);
    std::memcpy(block.request_name, name.data(), name.size());
    const uint32_t asked = block.request_sequence.fetch_add(1, std::memory_order_release) + 1;
    for (int i = 0; i < 400 && block.request_taken.load() != asked; ++i) {
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(block.request_taken.load(), asked) << name << " was never taken";
  }
  static std::vector<JournalRow> Runs() {
    std::string problem;
    return ReadJournalRuns(100, &problem);
  }
};

TEST_F(ConsoleLinkTest, RunsTheConsolesButtonsAndNothingElse) {
  struct Case {
    const char* name;
    const char* operation;  // of the journal's new run; null: none
    const char* result;     // how it begins
  };
  const std::vector<Case> cases = {
      {"FrameButton", "frame", "completed"},
      {"ResumeButton", "resume", "refused, Nothing to resume"},
      {"Command6", nullptr, nullptr},  // the panel's own MARK is not the console's to click
      {"StopButton", nullptr, nullptr},
      {"framebutton", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t runs = Runs().size();
    const uint64_t marks = station->marks().size();
    const int32_t rotation = station->position(SimAxis::Rotation);
    Ask(c.name);
    const std::vector<JournalRow> after = Runs();
    if (!c.operation) {
      EXPECT_EQ(after.size(), runs);
      EXPECT_EQ(station->position(SimAxis::Rotation), rotation) << "nothing moved";
      continue;
    }
    ASSERT_EQ(after.size(), runs + 1);
    EXPECT_EQ(after.back().operation, c.operation);
    EXPECT_EQ(JournalResultText(after.back()).rfind(c.result, 0), 0u)
        << JournalResultText(after.back());
    EXPECT_EQ(station->marks().size(), marks) << "the laser never fired";
  }
  EXPECT_TRUE(ConsoleMayClick("FrameButton"));
  EXPECT_FALSE(ConsoleMayClick("Command2"));
}

}  // namespace
}  // namespace gm::test
