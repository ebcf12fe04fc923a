/*
 * Follows a panel through its shared status block and turns what it finds into one state word, a
 * list of events and a JSON object. Look does the work and is meant to be called over and over: it
 * attaches to a block, reads a record, compares it with what the last call kept and reports the
 * differences as events. Json and AskStop then rely on the block and the values that Look left.
 * Without a live panel the word is NO PANEL and the JSON leaves out the details that come from the
 * record.
 */
#include "app/bridge/station_state.h"

#include <QJsonArray>

#include <algorithm>
#include <cstring>

#include "app/mqtt/broker_link.h"
#include "console/progress_text.h"

#ifndef GIRDLEMARK_VERSION
#define GIRDLEMARK_VERSION "0.1.0"
#endif

namespace gm {

namespace {

constexpr auto kAttachTry = std::chrono::milliseconds(200);

bool Has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

// The first name is the main state, and an uncertain position replaces it only when that is IDLE:
// MARKING with POSITION UNCERTAIN stays MARKING.
std::string ShopWord(const std::vector<std::string>& names, bool panel_live) {
  if (!panel_live || names.empty()) return "NO PANEL";
  if (names.front() == "IDLE" && Has(names, "POSITION UNCERTAIN")) return "POSITION UNCERTAIN";
  return names.front();
}

// `completed` counts only for IDLE, where it tells a finished program from a panel that is merely
// ready.
std::string ExecutionWord(const std::string& word, bool completed) {
  if (word == "IDLE") return completed ? "PROGRAM_COMPLETED" : "READY";
  if (word == "STOPPING") return "INTERRUPTED";
  if (word == "STOPPED" || word == "NO PANEL" || word == "POSITION UNCERTAIN") return "STOPPED";
  return "ACTIVE";  // HOMING, JOGGING, MARKING, ROTATE & MARK, FRAMING
}

StationState::StationState()
    : watch_(std::shared_ptr<StationSource>(std::make_shared<PublishedStation>(&record_)), false) {
  word_since_ms_ = UnixMsNow();
}

void StationState::Look(const std::string& home, std::vector<StationEvent>* events) {
  const auto now = std::chrono::steady_clock::now();
  const bool was_live = live_;
  if (!view_.attached() || !view_.LivePanel()) {
    // A panel killed leaves its block (the guard may write its latch there); a new panel
    // makes a new one after a clean close: look for it now and then.
    if (now - last_attach_try_ >= kAttachTry) {
      last_attach_try_ = now;
      if (!view_.attached() || !view_.LivePanel()) {
        StatusBlockView fresh;
        // A new block is tried on a separate view, so the old one stays attached, with its guard
        // latch readable, until a live panel is found. The caption count belongs to the old block
        // and starts again at 0.
        if (fresh.Attach(home) && fresh.LivePanel()) {
          view_.Detach();
          view_.Attach(home);
          captions_taken_ = 0;
        } else if (!view_.attached()) {
          view_.Attach(home);
        }
      }
    }
  }
  const pid_t pid = view_.attached() ? view_.LivePanel() : 0;
  live_ = pid != 0;
  if (view_.attached()) {
    const StatusBlock& b = *view_.block();
    const bool latched = b.guard_word.load(std::memory_order_acquire) == kGuardLatchedOff;
    // Only a change makes an event, so a latch that stays on is told once and not at every look.
    if (latched != guard_latched_) {
      guard_latched_ = latched;
      guard_latched_ms_ = latched ? b.guard_latched_unix_ms.load(std::memory_order_acquire) : 0;
      events->push_back({latched ? "alarm_raised" : "alarm_cleared",
                         "the guard latched the laser off after the panel ended"});
    }
  }
  if (was_live && !live_) {
    // The panel marked its block and is gone: killed, not closed (a close clears the mark).
    const bool killed = view_.attached() && view_.block()->panel_pid.load() != 0;
    // pid_ still holds the panel that ended, because it is updated only below and only for a live
    // one.
    if (killed) events->push_back({"panel_ended_abnormally", "panel " + std::to_string(pid_)});
  }
  if (live_) pid_ = pid;

  std::string word = "NO PANEL";
  if (live_ && ReadStatusRecord(*view_.block(), &record_)) {
    // watch_ was built over the address of record_, so the record has to be read, and the flags
    // passed on, before Update works out the names.
    MirrorRecord(record_);
    if (watch_.has_station()) watch_.CatchRunStart();
    watch_.TellPositionUncertain(record_.flags & kStatusPositionUncertain);
    watch_.TellInterlock(record_.flags & kStatusDryRun);
    watch_.Update(now);
    names_ = watch_.state_names();
    word = ShopWord(names_, true);
    for (const ConsoleMessage& m : NewCaptions(record_, &captions_taken_)) {
      caption_ = m;
      have_caption_ = true;
      caption_unix_ms_ = UnixMsNow();
    }
    // An alarm: an error report showing on the status line, until another caption or the
    // line hides.
    const bool showing = (record_.flags & kStatusLabel7Visible) && have_caption_;
    const bool alarm = showing && caption_.error;
    if (alarm != caption_alarm_) {
      caption_alarm_ = alarm;
      events->push_back({alarm ? "alarm_raised" : "alarm_cleared", caption_.text});
    }
    const MarkingProgress& p = watch_.progress();
    time_left_.clear();
    // -1 stands for no estimate, and Json then leaves both time fields out.
    time_left_s_ = -1;
    if (p.running && record_.total_passes > 0 && record_.settings.pass_time_ns > 0 &&
        record_.record > 0) {
      // min keeps the subtraction from going below zero. With 10 passes, 4 done and 2,000,000,000
      // ns for each, 6 * 2 = 12 s are left.
      const uint64_t done = std::min(record_.passes_at_record, record_.total_passes);
      time_left_s_ = (record_.total_passes - done) * record_.settings.pass_time_ns / 1e9;
      time_left_ = DescribeProgress(p, now).left;
    }
  } else if (live_) {
    word = word_;  // a torn read: the word as it was
  } else {
    names_.clear();
    caption_alarm_ = false;
  }
  if (word != word_) {
    const bool starts =
        word == "HOMING" || word == "MARKING" || word == "FRAMING" || word == "ROTATE & MARK";
    // A return from STOPPING to a running word is not told as a new run.
    if (starts && word_ != "STOPPING") events->push_back({"run_started", word});
    if (starts || word == "JOGGING") completed_ = false;
    word_ = word;
    word_since_ms_ = UnixMsNow();
    // looked_ is set at the end of Look, so it is still false in the first call and the word found
    // then counts as one of unknown age.
    since_known_ = looked_;
    if (live_) {
      // When the panel published the change, in wall-clock time.
      const int64_t mono_now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count();
      // The age is measured on the steady clock and taken off the wall clock: a record published
      // 150 ms ago moves the start back by 150 ms. A negative age, or one of a minute or more, is
      // left out.
      const int64_t age_ms = (mono_now - record_.published_ns) / 1000000;
      if (age_ms >= 0 && age_ms < 60000) word_since_ms_ -= age_ms;
    }
  }
  looked_ = true;
}

bool StationState::AskStop() {
  // Look may have kept the block of a dead panel attached, so being attached is not enough for a
  // STOP to reach anyone.
  if (!view_.attached() || !view_.LivePanel()) return false;
  view_.AskStop();
  return true;
}

QJsonObject StationState::Json() const {
  QJsonObject o;
  o["state"] = QString::fromStdString(word_);
  QJsonArray names;
  for (const std::string& n : names_) names.append(QString::fromStdString(n));
  o["states"] = names;
  o["execution"] = QString::fromStdString(ExecutionWord(word_, completed_));
  o["since_unix_ms"] = static_cast<double>(word_since_ms_);
  // False for the word found at the bridge's start: when it began is not known then.
  o["since_known"] = since_known_;
  o["panel_pid"] = live_ ? static_cast<int>(pid_) : 0;
  o["guard_latched"] = guard_latched_;
  if (guard_latched_) o["guard_latched_unix_ms"] = static_cast<double>(guard_latched_ms_);
  o["program_version"] = GIRDLEMARK_VERSION;
  o["stone"] = QString::fromStdString(stone_);
  // record_ keeps its last contents after the panel ends; stopping here keeps an old position or
  // laser state from being shown as current.
  if (!live_) return o;
  QJsonObject position;
  position["degree"] = record_.degree;
  position["height"] = record_.height;
  position["focus"] = record_.focus;
  o["position"] = position;
  o["laser"] = (record_.flags & kStatusLaserOnAtStation) != 0;
  o["laser_bit"] = (record_.flags & kStatusLaserBitOn) != 0;
  o["dry_run"] = (record_.flags & kStatusDryRun) != 0;
  o["record"] = static_cast<double>(record_.record);
  o["total"] = static_cast<double>(record_.total);
  if (time_left_s_ >= 0) {
    // Adding 0.5 before the cast rounds to the nearest second: 11.6 becomes 12.
    o["time_left_s"] = static_cast<double>(static_cast<int64_t>(time_left_s_ + 0.5));
    o["time_left"] = QString::fromStdString(time_left_);
  }
  o["point_file"] = "c:\\tesk3d\\abc.txt";
  o["point_file_status"] = QString::fromStdString(watch_.plan_status());
  if (have_caption_) {
    QJsonObject c;
    c["text"] = QString::fromStdString(caption_.text);
    c["error"] = caption_.error;
    c["showing"] = (record_.flags & kStatusLabel7Visible) != 0;
    c["unix_ms"] = static_cast<double>(caption_unix_ms_);
    o["caption"] = c;
  }
  return o;
}

}  // namespace gm
