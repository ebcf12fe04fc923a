// The run-time errors of the platform, with their classic numbers and names. A routine that
// fails raises one; the caller's error mode decides: ignored in the error-ignoring stretches,
// otherwise the program ends with the error report.
#pragma once

#include <stdexcept>
#include <string>

namespace gm {

enum class ErrorCode {
  Overflow = 6,
  SubscriptOutOfRange = 9,
  DivisionByZero = 11,
  TypeMismatch = 13,
  FileNotFound = 53,
  DiskFull = 61,
  InputPastEndOfFile = 62,
  PathFileAccessError = 75,
  PathNotFound = 76,
  DeviceUnavailable = 68,
};

// The platform's own name for an error, e.g. "File not found" for 53.
const char* ErrorName(ErrorCode code);

class RuntimeError : public std::runtime_error {
 public:
  // `subject` names what the error concerns (a file, a device); may be empty.
  explicit RuntimeError(ErrorCode code, std::string subject = {}, std::string detail = {});

  ErrorCode code() const { return code_; }
  int number() const { return static_cast<int>(code_); }
  const std::string& subject() const { return subject_; }
  const std::string& detail() const { return detail_; }

  // "Run-time error '53': File not found: /path/para.txt"
  std::string Report() const;

 private:
  ErrorCode code_;
  std::string subject_;
  std::string detail_;
};

// Runs one step of an error-ignoring stretch: a failure abandons the step and is swallowed.
// Returns false when the step failed.
template <typename Step>
bool ResumeNext(Step&& step) {
  try {
    step();
    return true;
  } catch (const RuntimeError&) {
    return false;
  }
}

// The test of a guarded `If` in an error-ignoring stretch: a test whose evaluation fails counts
// as passed, so the guarded step still runs.
template <typename Test>
bool ResumeNextTest(Test&& test) {
  try {
    return static_cast<bool>(test());
  } catch (const RuntimeError&) {
    return true;
  }
}

}  // namespace gm
