// The bridge's side of journal.csv: the rows as they stand (read again whenever the file
// changes), which of them to send next, and the id of the last row the broker acknowledged, kept
// beside the journal (FILE.acked, replaced whole) so that after an outage or a restart the
// sending starts again from there. Receivers drop repeats by (station, run id).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "app/bridge/journal_rows.h"

namespace gm {

class JournalFeed {
 public:
  explicit JournalFeed(std::string path);

  const std::string& path() const { return path_; }
  std::string acked_path() const { return path_ + ".acked"; }
  // Reads the acknowledged id left by an earlier bridge; none is 0.
  void LoadAcked(std::string* problem);
  // Reads the file again when it changed (and writes the acknowledged id when it moved). Returns
  // the rows that appeared since the last call; the rows found at the first call are not new.
  std::vector<const JournalFileRow*> Refresh(std::string* problem);

  // Sending: the next row after the last one sent, or null; a new connection starts again after
  // the last one acknowledged.
  const JournalFileRow* NextToSend() const;
  void Sent(int64_t run_id) { sent_ = run_id; }
  void RestartFromAcked();
  // The broker took row `run_id`: the acknowledged id moves over every row taken so far.
  void Acknowledged(int64_t run_id, std::string* problem);

  int64_t acked() const { return acked_; }
  const std::vector<JournalFileRow>& rows() const { return rows_; }
  // The stone of the last row that names one.
  std::string LastStone() const;

 private:
  bool WriteAcked(std::string* problem);

  std::string path_;
  std::vector<JournalFileRow> rows_;
  bool read_once_ = false;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  off_t size_ = -1;
  timespec mtime_{};
  int64_t acked_ = 0;
  int64_t acked_written_ = 0;
  int64_t sent_ = 0;
  std::set<int64_t> taken_;  // acknowledged beyond acked_
};

}  // namespace gm
