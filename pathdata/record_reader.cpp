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

RecordReader::RecordReader(const std::string& path, const std::string& what) try
    : reader_(Checked(path, what)), what_(what) {
} catch (const RuntimeError& e) {
  throw Unreadable(e, path, what);
}

bool RecordReader::ReadNumber(int index, double* value) {
  auto short_record = [&] {
    return RuntimeError(ErrorCode::InputPastEndOfFile, path(),
                        what_ + " " + path() + ", record " + std::to_string(records_ + 1) +
                            " (line " + std::to_string(record_line_) +
                            "): fewer than three numbers");
  };
  for (;;) {
    long line = reader_.line();
    if (reader_.AtEnd()) {
      if (index == 0) return false;
      throw short_record();
    }
    ItemReader::Item item;
    try {
      item = reader_.Next();
    } catch (const RuntimeError& e) {
      if (e.code() != ErrorCode::InputPastEndOfFile) throw Unreadable(e, path(), what_);
      // Only blanks were left after the last line end: the data is over before a record.
      if (index == 0) return false;
      throw short_record();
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
