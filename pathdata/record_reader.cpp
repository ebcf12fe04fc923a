// Record-by-record reading of three-number files through the item reader.
#include "pathdata/record_reader.h"

#include "core/message_text.h"
#include "pathdata/file_checks.h"

namespace gm {

namespace {
const std::string& Checked(const std::string& path, const std::string& what) {
  RequireFile(path, what);
  return path;
}
std::string Shown(const std::string& text) {
  if (text.empty()) return "an empty item";
  return "\"" + Shortened(text, 40) + "\"";
}
}  // namespace

RecordReader::RecordReader(const std::string& path, const std::string& what)
    : reader_(Checked(path, what)), what_(what) {}

bool RecordReader::ReadNumber(int index, double* value) {
  for (;;) {
    long line = reader_.line();
    if (reader_.AtEnd()) {
      if (index == 0) return false;
      throw RuntimeError(ErrorCode::InputPastEndOfFile, path(),
                         what_ + " " + path() + ", record " + std::to_string(records_ + 1) +
                             " (line " + std::to_string(record_line_) +
                             "): fewer than three numbers");
    }
    ItemReader::Item item;
    try {
      item = reader_.Next();
    } catch (const RuntimeError& e) {
      // Only blanks were left after the last line end: the data is over before a record.
      if (index == 0 && e.code() == ErrorCode::InputPastEndOfFile) return false;
      throw;
    }
    if (item.numeric) {
      if (index == 0) record_line_ = line;
      *value = item.number;
      return true;
    }
    // A line end met before a number is passed over; the reader counted it.
    if (!item.quoted && item.text.empty() && reader_.line() > line) continue;
    throw RuntimeError(ErrorCode::TypeMismatch, path(),
                       what_ + " " + path() + ", record " + std::to_string(records_ + 1) +
                           " (line " + std::to_string(line) + "): " + Shown(item.text) +
                           " is not a number");
  }
}

bool RecordReader::Next(double* a, double* b, double* c) {
  if (!ReadNumber(0, a)) return false;
  ReadNumber(1, b);
  ReadNumber(2, c);
  ++records_;
  return true;
}

}  // namespace gm
