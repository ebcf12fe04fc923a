// The console's check of the export and its resume offer, worked out in the console's process.
#include "console/console_check.h"

#include "console/console_mirror.h"
#include "core/machine_state.h"
#include "marking/home_first.h"
#include "marking/run_settings.h"

namespace gm {

namespace {

PositionTrust PublishedTrust(const StatusRecord& record) {
  return {(record.flags & kStatusPositionUncertain) != 0,
          (record.flags & kStatusPositionUnknown) != 0};
}

// The check's input as the panel would take it now: the record's settings, position and focus
// counter, the fixed paths. None, with the reason in *problem, for a record no panel publishes.
std::optional<ExportCheckInput> CheckInputOfRecord(const StatusRecord& record,
                                                   std::string* problem) {
  *problem = RecordProblem(record);
  if (!problem->empty()) return std::nullopt;
  // The panel's machine state and run settings as published, in this call's memory only: the
  // console's own state is the console model's, and para.txt may have been edited since the
  // panel loaded it.
  MachineState panel;
  MarkingRunSettings settings;
  MirrorMachine(record, panel, settings);
  MachineStateInUse in_use(&panel);
  ExportCheckInput in = ExportCheckInputOfMachine();
  in.settings = settings;
  in.pass_time_ns = record.settings.pass_time_ns;
  return in;
}

}  // namespace

ExportCheck CheckExportInConsole(const StatusRecord& record) {
  std::string problem;
  const std::optional<ExportCheckInput> in = CheckInputOfRecord(record, &problem);
  ExportCheck check;
  if (in)
    check = CheckExport(*in);
  else
    check.refusals.push_back({"status block", 0, "", "the panel's record is unfit: " + problem});
  AddHomeFirstRefusal(PublishedTrust(record), &check);
  return check;
}

std::optional<ResumeOffer> ResumeOfferInConsole(const StatusRecord& record) {
  if (HomeFirst(PublishedTrust(record))) return std::nullopt;
  std::string problem;
  return ResumeOfferForPointFile(&problem);
}

}  // namespace gm
