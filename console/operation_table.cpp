// The one table of the panel's operations, and the one of their activities.
#include "console/operation_table.h"

#include "status/status_block.h"

namespace gm {

namespace {

// An operation the journal keeps: its trace word is the journal's name for it.
constexpr OperationEntry Journaled(Operation operation, JournalOperation journal,
                                   std::optional<Activity> activity, const char* asked,
                                   const char* running) {
  return {operation, JournalOperationName(journal), journal, activity, asked, running, true};
}

// In the order of the enum: EntryOf indexes it.
constexpr std::array<OperationEntry, kOperationCount> kTable{{
    Journaled(Operation::Park, JournalOperation::Park, std::nullopt, "Park", "park"),
    Journaled(Operation::Home, JournalOperation::Home, Activity::Homing, "Home", "homing"),
    Journaled(Operation::Mark, JournalOperation::Mark, Activity::Marking, "MARK", "marking run"),
    Journaled(Operation::GetDataAndMark, JournalOperation::GetDataAndMark, Activity::Marking,
              "Get Data and MARK", "marking run"),
    Journaled(Operation::RotateAndMark, JournalOperation::RotateAndMark, Activity::RotateAndMark,
              "Rotate and mark", "rotate and mark"),
    Journaled(Operation::Frame, JournalOperation::Frame, Activity::Framing, "Frame", "frame"),
    Journaled(Operation::Resume, JournalOperation::Resume, Activity::Marking, "Resume",
              "resumed marking run"),
    // Not journaled: it acts inside another operation.
    {Operation::Jog, "jog", std::nullopt, Activity::Jogging, "Jog", "jog", false},
}};

// In the order of the Activity enum: EntryOfActivity indexes it.
constexpr std::array<ActivityEntry, kActivityCount> kActivities{{
    {Activity::Homing, kStatusHoming, "HOMING"},
    {Activity::Jogging, kStatusJogging, "JOGGING"},
    {Activity::RotateAndMark, kStatusRotateAndMark, "ROTATE & MARK"},
    {Activity::Marking, kStatusMarking, "MARKING"},
    {Activity::Framing, kStatusFraming, "FRAMING"},
}};

constexpr bool InEnumOrder() {
  for (size_t i = 0; i < kTable.size(); ++i)
    if (static_cast<size_t>(kTable[i].operation) != i) return false;
  for (size_t i = 0; i < kActivities.size(); ++i)
    if (static_cast<size_t>(kActivities[i].activity) != i) return false;
  return true;
}
static_assert(InEnumOrder(), "the tables list the operations and activities in their enums' order");

}  // namespace

const std::array<OperationEntry, kOperationCount>& OperationTable() {
  return kTable;
}

const OperationEntry& EntryOf(Operation operation) {
  return kTable[static_cast<size_t>(operation)];
}

const std::array<ActivityEntry, kActivityCount>& ActivityTable() {
  return kActivities;
}

const ActivityEntry& EntryOfActivity(Activity activity) {
  // A value off the enum (a corrupted stack of running activities) gets no flag and no word.
  static constexpr ActivityEntry kNone{Activity::Homing, 0, ""};
  const size_t i = static_cast<size_t>(activity);
  return i < kActivities.size() ? kActivities[i] : kNone;
}

}  // namespace gm
