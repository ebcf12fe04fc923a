// What the bridge tells of its station, read from the status block as the console reads it: the
// banner's word (the console's own model names it), its MTConnect execution word, the state as
// JSON for the `state` topic, and the events seen between two looks (a run started, an alarm
// raised or cleared, the panel ended abnormally).
#pragma once

#include <QJsonObject>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/console_mirror.h"
#include "console/run_watch.h"
#include "status/status_block.h"

namespace gm {

// The banner's main word as the shop shows it: IDLE, HOMING, JOGGING, MARKING, ROTATE & MARK,
// FRAMING, STOPPING, STOPPED, POSITION UNCERTAIN (idle, the position not to be trusted) or
// NO PANEL; from the console's names (main state first).
std::string ShopWord(const std::vector<std::string>& names, bool panel_live);
// The MTConnect Execution word of a shop word; `completed`: the last run ended completed and
// nothing ran since.
std::string ExecutionWord(const std::string& word, bool completed);

struct StationEvent {
  std::string kind;  // run_started, alarm_raised, alarm_cleared, panel_ended_abnormally
  std::string detail;
};

class StationState {
 public:
  StationState();
  // Looks at the block of `home` (attaching when there is none or its panel ended): reads the
  // record and updates the model; the events since the last look are added to `events`.
  void Look(const std::string& home, std::vector<StationEvent>* events);
  // Asks the panel to stop, as the console's STOP does; false when no panel publishes.
  bool AskStop();

  const std::string& word() const { return word_; }
  bool panel_live() const { return live_; }
  // The state's JSON, less its publication time.
  QJsonObject Json() const;
  // Wall-clock time (ms) the word took its current value, as near as the block tells.
  int64_t word_since_ms() const { return word_since_ms_; }
  void NoteRunEnded(bool completed) { completed_ = completed; }
  void SetStone(const std::string& stone) { stone_ = stone; }

 private:
  StatusBlockView view_;
  StatusRecord record_{};
  RunWatch watch_;
  bool live_ = false;
  pid_t pid_ = 0;
  std::chrono::steady_clock::time_point last_attach_try_{};
  uint64_t captions_taken_ = 0;
  ConsoleMessage caption_;
  bool have_caption_ = false;
  bool caption_alarm_ = false;
  bool guard_latched_ = false;
  int64_t guard_latched_ms_ = 0;
  bool completed_ = false;
  std::string word_ = "NO PANEL";
  std::vector<std::string> names_;
  int64_t word_since_ms_ = 0;
  bool looked_ = false;
  bool since_known_ = false;  // the word changed while this bridge looked
  int64_t caption_unix_ms_ = 0;
  std::string stone_;
  std::string time_left_;
  double time_left_s_ = -1;
};

}  // namespace gm
