/*
 * Turns journal text into rows in two steps: SplitCsvRecords cuts it into whole records and keeps
 * their exact bytes, then ParseJournal pairs the fields with the header's names and picks the rows
 * with a usable run id. The first header name decides the version, and with it the id column and
 * whether lines of one run are merged.
 */
#include "app/bridge/journal_rows.h"

#include <cstdlib>

namespace gm {

std::string JournalFileRow::Field(const std::string& name) const {
  for (const auto& [key, value] : fields)
    if (key == name) return value;
  return {};
}

std::vector<CsvRecord> SplitCsvRecords(const std::string& text) {
  std::vector<CsvRecord> records;
  CsvRecord current;
  std::string field;
  bool quoted = false;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside quotes commas and line ends are data, and a doubled quote stands for one: "x""y"
      // gives x"y.
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        field += c;
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      current.fields.push_back(field);
      field.clear();
    } else if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      if (c == '\r') ++i;
      current.fields.push_back(field);
      current.raw = text.substr(start, i + 1 - start);
      records.push_back(std::move(current));
      current = CsvRecord{};
      field.clear();
      start = i + 1;
    } else {
      field += c;
    }
  }
  return records;  // what follows the last line end is a row still being written
}

std::vector<JournalFileRow> ParseJournal(const std::string& text, std::string* header_raw) {
  std::vector<JournalFileRow> rows;
  std::vector<CsvRecord> records = SplitCsvRecords(text);
  if (records.empty()) return rows;
  const std::vector<std::string>& header = records.front().fields;
  if (header_raw) *header_raw = records.front().raw;
  const bool v2 = !header.empty() && header.front() == "format";
  const std::string id_column = v2 ? "run_id" : "run";
  for (size_t r = 1; r < records.size(); ++r) {
    JournalFileRow row;
    row.format = v2 ? 2 : 1;
    row.raw = std::move(records[r].raw);
    const std::vector<std::string>& f = records[r].fields;
    for (size_t i = 0; i < header.size(); ++i)
      row.fields.emplace_back(header[i], i < f.size() ? f[i] : std::string());
    const std::string id = row.Field(id_column);
    char* end = nullptr;
    const long long value = std::strtoll(id.c_str(), &end, 10);
    // The whole field must be a number: "12a" leaves end at the a and the row is dropped.
    if (id.empty() || *end != '\0' || value <= 0) continue;
    row.run_id = value;
    if (!v2) {
      // A version 1 run is told whole by its end's line, which repeats the start's fields.
      if (row.Field("ended").empty()) continue;
      // A later end line for the same run takes the earlier one's place in the list, so a run id
      // appears once and the order of first appearance stays.
      bool replaced = false;
      for (JournalFileRow& earlier : rows)
        if (earlier.run_id == row.run_id) {
          earlier = row;
          replaced = true;
        }
      if (replaced) continue;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace gm
