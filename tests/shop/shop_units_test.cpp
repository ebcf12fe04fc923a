// The shop's pieces without a broker: journal.csv read as the bridge sends it, the acknowledged
// run id kept across a restart, the recorder's store (each row once, the chain checked) and the
// guard's latch as the bridge reads it from the status block.
#include <gtest/gtest.h>

#include <QJsonObject>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/bridge/journal_feed.h"
#include "app/bridge/journal_rows.h"
#include "app/bridge/station_state.h"
#include "app/shop/shop_store.h"
#include "status/status_block.h"

namespace gm {
namespace {

// A folder of its own for one test, removed after it.
class ScratchDir {
 public:
  ScratchDir() {
    char name[] = "/tmp/girdlemark-shop-unit-XXXXXX";
    path_ = mkdtemp(name) ? name : "";
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

const char kHeader2[] =
    "format,run_id,station,operation,result,result_detail,stone,prev_sha256\r\n";

// A version 2 journal of `n` runs, chained as the journal writes it; run 2's detail holds a
// comma, a quote and a line end.
std::string ChainedJournal(int n) {
  std::string text = kHeader2;
  std::string prev = text;
  for (int i = 1; i <= n; ++i) {
    std::string row = "2," + std::to_string(i) + ",st1,mark,completed," +
                      (i == 2 ? "\"a, \"\"b\"\"\r\nc\"" : std::string()) + ",S-" +
                      std::to_string(i) + "," + Sha256Hex(prev) + "\r\n";
    text += row;
    prev = row;
  }
  return text;
}

TEST(JournalRows, RowsKeepTheirExactBytesAndFieldsByName) {
  const std::string text = ChainedJournal(3) + "2,4,st1,mark,compl";  // row 4 still being written
  std::string header;
  const std::vector<JournalFileRow> rows = ParseJournal(text, &header);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(header, kHeader2);
  EXPECT_EQ(rows[1].run_id, 2);
  EXPECT_EQ(rows[1].Field("result_detail"), "a, \"b\"\r\nc");
  EXPECT_EQ(rows[1].Field("stone"), "S-2");
  std::string joined = header;
  for (const JournalFileRow& r : rows) joined += r.raw;
  EXPECT_EQ(joined, text.substr(0, joined.size()));
  EXPECT_EQ(rows[2].Field("prev_sha256"), Sha256Hex(rows[1].raw));
}

TEST(JournalRows, VersionOneGivesEachRunByItsEndLine) {
  const std::string text =
      "run,started,ended,operation,stone,point file,records,result,laser on s,largest "
      "deviation um\r\n"
      "1,2026-12-26 11:39:02,,home,,,,started,,\r\n"
      "1,2026-12-26 11:39:02,2026-12-26 11:39:05,home,,,,completed,,\r\n"
      "2,2026-12-26 11:40:00,,mark,,c:\\tesk3d\\abc.txt,10,started,,\r\n";
  const std::vector<JournalFileRow> rows = ParseJournal(text, nullptr);
  ASSERT_EQ(rows.size(), 1u);  // run 2 has not ended
  EXPECT_EQ(rows[0].format, 1);
  EXPECT_EQ(rows[0].run_id, 1);
  EXPECT_EQ(rows[0].Field("result"), "completed");
}

TEST(JournalFeed, SendsAgainFromTheLastAcknowledgedRowAfterARestart) {
  ScratchDir dir;
  const std::string path = dir.path() + "/journal.csv";
  std::ofstream(path, std::ios::binary) << ChainedJournal(5);
  std::string problem;
  {
    JournalFeed feed(path);
    feed.LoadAcked(&problem);
    EXPECT_TRUE(feed.Refresh(&problem).empty());  // rows already there are not new events
    for (int i = 0; i < 4; ++i) {
      ASSERT_NE(feed.NextToSend(), nullptr);
      feed.Sent(feed.NextToSend()->run_id);
    }
    // The broker took rows 1, 2 and 4: 3 is not acknowledged, so 4 must be sent again.
    for (int id : {1, 4, 2}) feed.Acknowledged(id, &problem);
    EXPECT_EQ(feed.acked(), 2);
    feed.Refresh(&problem);  // writes the id
  }
  JournalFeed again(path);
  again.LoadAcked(&problem);
  again.Refresh(&problem);
  ASSERT_NE(again.NextToSend(), nullptr);
  EXPECT_EQ(again.NextToSend()->run_id, 3);
  EXPECT_EQ(problem, "");
  // A new journal in the old one's place (ids from 1 again) is sent from its start.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << ChainedJournal(1);
  std::ofstream(path, std::ios::binary | std::ios::app) << "";
  JournalFeed replaced(path);
  replaced.LoadAcked(&problem);
  replaced.Refresh(&problem);
  ASSERT_NE(replaced.NextToSend(), nullptr);
  EXPECT_EQ(replaced.NextToSend()->run_id, 1);
}

std::string RowMessage(const JournalFileRow& row) {
  std::string json = "{\"format\":\"2\",\"run_id\":" + std::to_string(row.run_id) + ",\"raw\":\"";
  for (char c : row.raw) {
    if (c == '"' || c == '\\') json += '\\';
    if (c == '\r')
      json += "\\r";
    else if (c == '\n')
      json += "\\n";
    else
      json += c;
  }
  return json + "\",\"prev_sha256\":\"" + row.Field("prev_sha256") + "\",\"stone\":\"" +
         row.Field("stone") + "\"}";
}

TEST(ShopStore, KeepsEachRowOnceAndChecksTheChain) {
  ScratchDir dir;
  ShopStore store;
  std::string error;
  ASSERT_TRUE(store.Open(dir.path() + "/shop.db", true, &error)) << error;
  const std::vector<JournalFileRow> rows = ParseJournal(ChainedJournal(4), nullptr);
  bool stored = false;
  for (const JournalFileRow& r : rows) {
    ASSERT_TRUE(store.AddJournal("st1", RowMessage(r), &stored, &error)) << error;
    EXPECT_TRUE(stored);
  }
  ASSERT_TRUE(store.AddJournal("st1", RowMessage(rows[1]), &stored, &error));
  EXPECT_FALSE(stored);  // a repeat after an outage
  ASSERT_TRUE(store.AddJournal("st2", RowMessage(rows[0]), &stored, &error));
  EXPECT_TRUE(stored);  // another station's run 1
  EXPECT_EQ(store.JournalRows(), 5);
  for (const char* bad : {"not json", "{\"run_id\":0,\"raw\":\"x\"}",
                          "{\"run_id\":1.5,\"raw\":\"x\"}", "{\"run_id\":3}"})
    EXPECT_FALSE(store.AddJournal("st3", bad, &stored, &error)) << bad;

  std::string report;
  EXPECT_TRUE(store.Verify(&report)) << report;
  EXPECT_NE(report.find("st1: 4 rows, chain intact"), std::string::npos) << report;

  std::string csv;
  ASSERT_TRUE(store.ExportCsv({"st1", "S-3", ""}, &csv, &error));
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 2) << csv;  // the header and run 3
  EXPECT_NE(csv.find("2,3,st1,"), std::string::npos) << csv;

  // A row altered after it was written breaks the link to the next one; a lost row is named.
  JournalFileRow altered = rows[3];
  altered.raw.replace(altered.raw.find("S-4"), 3, "S-9");
  ShopStore tampered;
  ASSERT_TRUE(tampered.Open(dir.path() + "/tampered.db", true, &error));
  for (const JournalFileRow* r : {&rows[0], &rows[1], &rows[2]})
    tampered.AddJournal("st1", RowMessage(*r), &stored, &error);
  JournalFileRow five;  // run 5 chained to the original run 4, run 4 stored altered
  five.run_id = 5;
  five.raw = "2,5,st1,mark,completed,,S-5," + Sha256Hex(rows[3].raw) + "\r\n";
  five.fields = {{"prev_sha256", Sha256Hex(rows[3].raw)}, {"stone", "S-5"}};
  tampered.AddJournal("st1", RowMessage(altered), &stored, &error);
  tampered.AddJournal("st1", RowMessage(five), &stored, &error);
  report.clear();
  EXPECT_FALSE(tampered.Verify(&report));
  EXPECT_NE(report.find("run 5: prev_sha256 is not the hash of run 4"), std::string::npos)
      << report;
  ShopStore gap;
  ASSERT_TRUE(gap.Open(dir.path() + "/gap.db", true, &error));
  for (const JournalFileRow* r : {&rows[0], &rows[2]})
    gap.AddJournal("st1", RowMessage(*r), &stored, &error);
  report.clear();
  EXPECT_FALSE(gap.Verify(&report));
  EXPECT_NE(report.find("runs 2 to 2 are missing"), std::string::npos) << report;
}

// The block lies in a runtime folder of this test's own, and this test program stands for the
// panel whose block a reader takes.
class RuntimeFolder {
 public:
  RuntimeFolder() {
    const std::string runtime = dir_.path() + "/runtime";
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    setenv("GIRDLEMARK_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("GIRDLEMARK_PANEL_PROGRAM", "test_shop", 1);
  }
  ~RuntimeFolder() {
    unsetenv("GIRDLEMARK_RUNTIME_DIR");
    unsetenv("GIRDLEMARK_PANEL_PROGRAM");
  }

 private:
  ScratchDir dir_;
};

TEST(StationState, PublishesTheGuardsLatchAndNoPanel) {
  RuntimeFolder runtime;
  ScratchDir dir;
  std::vector<StationEvent> events;
  {
    StationState none;
    none.Look(dir.path(), &events);
    EXPECT_EQ(none.word(), "NO PANEL");
    EXPECT_EQ(none.Json().value("execution").toString().toStdString(), "STOPPED");
  }
  ResetStatusBlock();
  std::string reason;
  ASSERT_TRUE(OpenStatusBlock(dir.path(), &reason)) << reason;
  StationState state;
  state.Look(dir.path(), &events);
  EXPECT_TRUE(state.panel_live());
  EXPECT_FALSE(state.Json().value("guard_latched").toBool());
  PublishedBlock().guard_word.store(kGuardLatchedOff);
  PublishedBlock().guard_latched_unix_ms.store(1780000000123);
  events.clear();
  state.Look(dir.path(), &events);
  const QJsonObject json = state.Json();
  EXPECT_TRUE(json.value("guard_latched").toBool());
  EXPECT_EQ(json.value("guard_latched_unix_ms").toDouble(), 1780000000123.0);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, "alarm_raised");
  CloseStatusBlock();
  ResetStatusBlock();
}

TEST(StationState, WordsAndExecution) {
  struct Case {
    std::vector<std::string> names;
    bool live, completed;
    const char* word;
    const char* execution;
  } cases[] = {
      {{"IDLE"}, true, false, "IDLE", "READY"},
      {{"IDLE"}, true, true, "IDLE", "PROGRAM_COMPLETED"},
      {{"IDLE", "POSITION UNCERTAIN"}, true, false, "POSITION UNCERTAIN", "STOPPED"},
      {{"MARKING", "LASER ON"}, true, false, "MARKING", "ACTIVE"},
      {{"FRAMING", "DRY RUN"}, true, false, "FRAMING", "ACTIVE"},
      {{"STOPPING"}, true, false, "STOPPING", "INTERRUPTED"},
      {{"STOPPED"}, true, false, "STOPPED", "STOPPED"},
      {{"MARKING"}, false, false, "NO PANEL", "STOPPED"},
  };
  for (const Case& c : cases) {
    const std::string word = ShopWord(c.names, c.live);
    EXPECT_EQ(word, c.word);
    EXPECT_EQ(ExecutionWord(word, c.completed), c.execution) << word;
  }
}

}  // namespace
}  // namespace gm
