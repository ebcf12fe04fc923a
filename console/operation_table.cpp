// The one table of the panel's operations.
#include "console/operation_table.h"

#include "status/status_block.h"

namespace gm {

namespace {

// In the order of the enum: EntryOf indexes it.
constexpr std::array<OperationEntry, kOperationCount> kTable{{
    {Operation::Park, "park", JournalOperation::Park, std::nullopt, 0, "", "Park", "park", true},
    {Operation::Home, "home", JournalOperation::Home, Activity::Homing, kStatusHoming, "HOMING",
     "Home", "homing", true},
    {Operation::Mark, "mark", JournalOperation::Mark, Activity::Marking, kStatusMarking, "MARKING",
     "MARK", "marking run", true},
    {Operation::GetDataAndMark, "get_data_and_mark", JournalOperation::GetDataAndMark,
     Activity::Marking, kStatusMarking, "MARKING", "Get Data and MARK", "marking run", true},
    {Operation::RotateAndMark, "rotate_and_mark", JournalOperation::RotateAndMark,
     Activity::RotateAndMark, kStatusRotateAndMark, "ROTATE & MARK", "Rotate and mark",
     "rotate and mark", true},
    {Operation::Frame, "frame", JournalOperation::Frame, Activity::Framing, kStatusFraming,
     "FRAMING", "Frame", "frame", true},
    {Operation::Resume, "resume", JournalOperation::Resume, Activity::Marking, kStatusMarking,
     "MARKING", "Resume", "resumed marking run", true},
    {Operation::Jog, "jog", std::nullopt, Activity::Jogging, kStatusJogging, "JOGGING", "Jog",
     "jog", false},
}};

constexpr bool InEnumOrder() {
  for (size_t i = 0; i < kTable.size(); ++i)
    if (static_cast<size_t>(kTable[i].operation) != i) return false;
  return true;
}
static_assert(InEnumOrder(), "the table lists the operations in the order of the enum");

}  // namespace

const std::array<OperationEntry, kOperationCount>& OperationTable() {
  return kTable;
}

const OperationEntry& EntryOf(Operation operation) {
  return kTable[static_cast<size_t>(operation)];
}

const OperationEntry& EntryOfActivity(Activity activity) {
  for (const OperationEntry& e : kTable)
    if (e.activity == activity) return e;
  // Every activity is some operation's (the table's test holds it); a value off the enum gets
  // park's entry, which names no activity.
  return kTable[0];
}

}  // namespace gm
