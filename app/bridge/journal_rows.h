// The rows of a station's journal.csv as the bridge sends them: each whole row with its exact
// bytes, its fields by the header's names and its run id. Version 2 files (first column `format`)
// give one row per run with its chain hash; a version 1 file (no `format` column: a start's line
// and an end's line per run) gives its end lines, keyed by their run number, without a chain.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace gm {

struct JournalFileRow {
  int64_t run_id = 0;
  int format = 0;                                           // 1 or 2
  std::string raw;                                          // the row's bytes, its CR LF included
  std::vector<std::pair<std::string, std::string>> fields;  // header name -> value, in order
  std::string Field(const std::string& name) const;
};

// The records of RFC 4180 text: each record's fields and its bytes (line end included). A last
// record without its line end is not whole yet and is left out.
struct CsvRecord {
  std::vector<std::string> fields;
  std::string raw;
};
std::vector<CsvRecord> SplitCsvRecords(const std::string& text);

// The rows of a journal's text, in file order; rows without a positive run id are passed over.
// `*header_raw` gets the header line's bytes.
std::vector<JournalFileRow> ParseJournal(const std::string& text, std::string* header_raw);

}  // namespace gm
