// The console's check of the export and its resume offer, worked out in the console's process.
#include "console/console_check.h"

#include "console/console_mirror.h"
#include "core/machine_state.h"
#include "core/parameter_file.h"
#include "platform/paths.h"

namespace gm {

ExportCheck CheckExportInConsole(const StatusRecord& record, const std::string& home_first) {
  MirrorRecord(record);
  // The waits and the point gap are not published: para.txt as the panel read it at start.
  const std::string para = ProgramFile(kParameterFileName);
  const ParameterValues file = ReadParameterFile(para);
  if (file.failure) {
    ExportCheck check;
    check.refusals.push_back({para, file.failure->line, "", file.failure->error.Report()});
    return check;
  }
  MachineState& m = Machine();
  m.LaserDwell = file.Item(kItemLaserDwell);
  m.MarkDelay = file.Item(kItemMarkDelay);
  m.RotDelaySetting = file.Item(kItemRotDelaySetting);
  m.RotDelay = m.RotDelaySetting;
  m.HeightDelay = file.Item(kItemHeightDelay);
  m.FocusDelay = file.Item(kItemFocusDelay);
  m.MaxPointGap = file.Item(kItemMaxPointGap);

  ExportCheckInput in = ExportCheckInputOfMachine();
  in.pass_time_ns = record.pass_time_ns;
  ExportCheck check = CheckExport(in);
  if (record.flags & kStatusPositionUncertain)
    check.refusals.insert(check.refusals.begin(),
                          {ProgramFile(kPositionFileName) + ".moving", 0, "", home_first});
  return check;
}

std::optional<ResumeOffer> ResumeOfferInConsole(const StatusRecord& record) {
  if (record.flags & kStatusPositionUncertain) return std::nullopt;
  std::string problem;
  std::optional<ResumeOffer> offer = ReadResumeOffer(&problem);
  if (offer && PointFileFingerprint(MapWindowsPath(kAbcPath)) != offer->points) return std::nullopt;
  return offer;
}

}  // namespace gm
