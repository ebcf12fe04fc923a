// The operations the panel runs, each named once: its word in the trace's operation lines (the
// journal's name for it where it is journaled), the activity it publishes while it moves, and the
// words a refusal says of it; and each activity's status flag and console banner word. The
// handlers start an operation through OperationScope (panel/commands/operation_scope.h), which
// takes everything from here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "console/console_state.h"
#include "marking/run_journal.h"

namespace gm {

enum class Operation { Park, Home, Mark, GetDataAndMark, RotateAndMark, Frame, Resume, Jog };
constexpr size_t kOperationCount = 8;

struct OperationEntry {
  Operation operation;
  // The trace's "operation start WORD" and "operation end WORD": the journal's operation name
  // where it is journaled.
  const char* word;
  // The journal's start and end rows; none for an operation the journal does not keep (a jog).
  std::optional<JournalOperation> journal;
  // Published as running while it moves, and stoppable then; none for park, which never yields
  // and is over before a console could show it.
  std::optional<Activity> activity;
  const char* asked;    // a refusal's words for the operation asked: "Home refused: ..."
  const char* running;  // and for the one that runs: "... marking run in progress"
  bool one_at_a_time;   // passes the operation gate (operation_gate.h); a jog acts inside a run
};

// What the console is shown of an activity while it runs; the operations that publish one (a
// marking run, a resumed one) share it.
struct ActivityEntry {
  Activity activity;
  uint32_t status_flag;  // the StatusFlag set while it runs
  const char* banner;    // the console banner's word while it runs
};
constexpr size_t kActivityCount = 5;

const std::array<OperationEntry, kOperationCount>& OperationTable();
const OperationEntry& EntryOf(Operation operation);
const std::array<ActivityEntry, kActivityCount>& ActivityTable();
const ActivityEntry& EntryOfActivity(Activity activity);

}  // namespace gm
