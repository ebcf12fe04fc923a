// Record-by-record writing in the print form with CR LF line ends.
#include "core/record_writer.h"

#include <cerrno>

#include "core/file_errors.h"

namespace gm {

RecordWriter::RecordWriter(const std::string& path) : path_(path) {
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) throw OpenError(path, errno);
  std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
}

RecordWriter::~RecordWriter() {
  if (file_) std::fclose(file_);
}

void RecordWriter::Put(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() && !failed_) {
    failed_ = true;
    errno_ = errno;
  }
}

void RecordWriter::WriteRecord(std::initializer_list<Loose> values) {
  std::string line;
  for (const Loose& v : values) line += v.PrintText();
  line += "\r\n";
  Put(line);
}

void RecordWriter::WriteRecordOfNumbers(double a, double b, double c) {
  Put(PrintForm(a) + PrintForm(b) + PrintForm(c) + "\r\n");
}

void RecordWriter::Close() {
  if (!file_) return;
  if (std::fflush(file_) != 0 && !failed_) {
    failed_ = true;
    errno_ = errno;
  }
  if (std::fclose(file_) != 0 && !failed_) {
    failed_ = true;
    errno_ = errno;
  }
  file_ = nullptr;
  if (failed_) throw WriteError(path_, errno_);
}

}  // namespace gm
