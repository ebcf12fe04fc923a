// Reading and checking the polar point file of the marking run.
#include "marking/point_records.h"

#include "files/paths.h"
#include "files/runtime_error.h"

namespace gm {

namespace {

// Messages name kAbcPath whatever path was actually opened.
std::string FileName() {
  return std::string("point file ") + kAbcPath;
}

std::string OpenProblem(const RuntimeError& error) {
  switch (error.code()) {
    case ErrorCode::FileNotFound:
    case ErrorCode::PathNotFound:
      return FileName() + " not found";
    default:
      return FileName() + " cannot be read (" + ErrorName(error.code()) + ")";
  }
}

// The first three codes mean that the text of the record is at fault, so the message points to the
// record. Other codes mean that reading itself failed, and their error name is given.
std::string ReadProblem(const RuntimeError& error, long number) {
  switch (error.code()) {
    case ErrorCode::TypeMismatch:
    case ErrorCode::InputPastEndOfFile:
    case ErrorCode::Overflow:
      return RecordProblem(number, "is not three numbers");
    default:
      return FileName() + " cannot be read at record " + std::to_string(number) + " (" +
             ErrorName(error.code()) + ")";
  }
}

}  // namespace

// *problem is written only on failure. Only RuntimeError is turned into a message; another
// exception passes through to the caller.
std::unique_ptr<RecordReader> OpenPointFile(const std::string& path, std::string* problem) {
  try {
    return std::make_unique<RecordReader>(path, "Point file");
  } catch (const RuntimeError& error) {
    *problem = OpenProblem(error);
    return nullptr;
  }
}

RecordRead ReadPolarRecord(RecordReader& reader, long number, PolarValues* record,
                           std::string* problem) {
  try {
    if (!reader.Next(&record->radius, &record->height, &record->angle)) return RecordRead::End;
    return RecordRead::Record;
  } catch (const RuntimeError& error) {
    *problem = ReadProblem(error, number);
    return RecordRead::Failed;
  }
}

std::string RecordProblem(long number, const std::string& what) {
  return FileName() + ": record " + std::to_string(number) + " " + what;
}

std::string ReadEveryRecord(const std::string& path,
                            const std::function<std::string(long, const PolarValues&)>& take,
                            long* count) {
  std::string problem;
  std::unique_ptr<RecordReader> reader = OpenPointFile(path, &problem);
  if (!reader) return problem;
  PolarValues record;
  long records = 0;
  for (;;) {
    // The record being read is one past those already counted, so a failure after 4 good records
    // names record 5.
    RecordRead read = ReadPolarRecord(*reader, records + 1, &record, &problem);
    if (read == RecordRead::Failed) return problem;
    if (read == RecordRead::End) break;
    ++records;
    // The same PolarValues is reused for each record, so `take` must copy what it wants to keep
    // beyond the call.
    problem = take(records, record);
    if (!problem.empty()) return problem;
  }
  if (records == 0) return FileName() + " is empty";
  // Reached only when the whole file was read and accepted; on every earlier return the caller's
  // count stays as it was.
  if (count) *count = records;
  return {};
}

std::string PointFileProblem(const std::string& path, long* count) {
  // An empty string means accepted, so this `take` lets each readable record pass and only the
  // reading itself can fail.
  return ReadEveryRecord(
      path, [](long, const PolarValues&) { return std::string(); }, count);
}

}  // namespace gm
