// The shop's record in SQLite: every journal row each station's bridge sent, once per (station,
// run id), and their events; the recent runs as JSON, the export as CSV and the check of every
// station's chain (each row's prev_sha256 is the SHA-256 of the row before it).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace gm {

class ShopStore {
 public:
  ShopStore() = default;
  ~ShopStore();
  ShopStore(const ShopStore&) = delete;
  ShopStore& operator=(const ShopStore&) = delete;

  bool Open(const std::string& path, bool create, std::string* error);

  // A journal message of `station` (the topic's): stored when it is new; false with *error when
  // it is not a journal row (not JSON, no run id or raw bytes). *stored: it was new.
  bool AddJournal(const std::string& station, const std::string& json, bool* stored,
                  std::string* error);
  bool AddEvent(const std::string& station, const std::string& json, bool* stored,
                std::string* error);

  int64_t JournalRows();
  // The last `count` runs of every station, newest first, as a JSON array.
  std::string RecentJson(int count);

  struct Filter {
    std::string station, stone, since;
  };
  // The rows as CSV (RFC 4180, CR LF): station, then the journal's columns.
  bool ExportCsv(const Filter& filter, std::string* csv, std::string* error);
  // Every station's chain; one line per station in *report; false when a link is broken or a row
  // is missing.
  bool Verify(std::string* report);

 private:
  bool Exec(const char* sql, std::string* error);
  sqlite3* db_ = nullptr;
};

std::string Sha256Hex(const std::string& bytes);

}  // namespace gm
