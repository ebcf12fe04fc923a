// Record-by-record writing in the print form with CR LF line ends.
#include "core/record_writer.h"

#include "core/number_forms.h"

namespace gm {

RecordWriter::RecordWriter(const std::string& path) : file_(path) {}

// Puts nothing between the values, so a caller that needs separators passes them as text values,
// as WritePositionFile does with its commas.
void RecordWriter::WriteRecord(std::initializer_list<Loose> values) {
  std::string line;
  for (const Loose& v : values) line += v.PrintText();
  line += "\r\n";
  file_.Write(line);
}

void RecordWriter::WriteRecordOfNumbers(double a, double b, double c) {
  // Room for three print forms and the two bytes of CR LF; no terminating null follows, so Write
  // is given the length.
  char line[3 * kNumberFormRoom + 2];
  char* end = WritePrintForms(a, b, c, line);
  end[0] = '\r';
  end[1] = '\n';
  file_.Write(line, static_cast<size_t>(end + 2 - line));
}

void RecordWriter::Finish() {
  file_.Finish();
}

void RecordWriter::Close() {
  file_.Commit();
}

}  // namespace gm
