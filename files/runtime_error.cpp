// Names and the report line of the platform's run-time errors.
#include "files/runtime_error.h"

namespace gm {

// Turns an error code, a subject and a detail into one line of text, which the constructor builds
// once and hands to std::runtime_error as its message. what() and Report() therefore give the same
// text, while the three parts stay readable on their own.
const char* ErrorName(ErrorCode code) {
  switch (code) {
    case ErrorCode::Overflow:
      return "Overflow";
    case ErrorCode::SubscriptOutOfRange:
      return "Subscript out of range";
    case ErrorCode::DivisionByZero:
      return "Division by zero";
    case ErrorCode::TypeMismatch:
      return "Type mismatch";
    case ErrorCode::FileNotFound:
      return "File not found";
    case ErrorCode::DiskFull:
      return "Disk full";
    case ErrorCode::InputPastEndOfFile:
      return "Input past end of file";
    case ErrorCode::PathFileAccessError:
      return "Path/File access error";
    case ErrorCode::PathNotFound:
      return "Path not found";
    case ErrorCode::DeviceUnavailable:
      return "Device unavailable";
  }
  // Reached only by a value outside the enumeration, since each enumerator returns from the
  // switch.
  return "Application-defined or object-defined error";
}

static std::string ReportText(ErrorCode code, const std::string& subject,
                              const std::string& detail) {
  std::string text =
      "Run-time error '" + std::to_string(static_cast<int>(code)) + "': " + ErrorName(code);
  // Empty parts leave no punctuation behind: DiskFull with subject "a.txt" and no detail gives
  // "Run-time error '61': Disk full: a.txt".
  if (!subject.empty()) text += ": " + subject;
  if (!detail.empty()) text += " (" + detail + ")";
  return text;
}

// The base is initialised before the members, so the report is built before subject and detail are
// moved from.
RuntimeError::RuntimeError(ErrorCode code, std::string subject, std::string detail)
    : std::runtime_error(ReportText(code, subject, detail)),
      code_(code),
      subject_(std::move(subject)),
      detail_(std::move(detail)) {}

std::string RuntimeError::Report() const {
  return what();
}

}  // namespace gm
