// An operator's command as the run journal keeps it: the start's line when the command begins,
// the end's line with its result however it returns (run_journal.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "marking/run_journal.h"
#include "pathdata/station_units.h"

namespace gm {

class SimulatedStation;

// The simulated station whose marks the journal measures against the plan (--marks on), or null.
void SetJournalStation(std::shared_ptr<const SimulatedStation> station);

class JournalScope {
 public:
  explicit JournalScope(JournalOperation operation, const std::string& point_file = "");
  // The end's line: the result set, else ended by a signal, stopped or completed.
  ~JournalScope();
  JournalScope(const JournalScope&) = delete;
  JournalScope& operator=(const JournalScope&) = delete;

  // Refused before anything moved, with the words the status line said.
  void Refused(const std::string& reason);
  // Ended without doing what it was for, with the words the status line said.
  void Failed(const std::string& reason);
  // The marking run's own account of how it ended (records, the record a stop cut, laser time).
  void TakeMarkingOutcome();
  // The laser time of an operation that is no marking run (rotate and mark).
  void SetLaserOnSeconds(double seconds);

 private:
  void MeasureMarks();

  long run_;
  JournalRow end_;
  bool result_set_ = false;
  uint32_t guard_losses_;  // when the command began
  // Where the station's motors stood, and how many marks it had made, when the command began.
  size_t marks_from_ = 0;
  StationCalibration calibration_;
};

}  // namespace gm
