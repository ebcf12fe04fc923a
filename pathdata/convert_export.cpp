// ConvertExport: export -> abc1.txt -> abc3.txt -> abc.txt, all three or none replaced.
#include "pathdata/convert_export.h"

#include "core/machine_state.h"
#include "files/paths.h"
#include "files/runtime_error.h"
#include "pathdata/file_checks.h"
#include "pathdata/point_stream.h"
#include "pathdata/sawing_line.h"

namespace gm {

void ConvertExport(const std::string& export_path, const std::string& point_folder,
                   const Loose& max_point_gap) {
  RequireFile(export_path, "Planning export");
  if (!FolderExists(point_folder))
    throw RuntimeError(ErrorCode::PathNotFound, point_folder,
                       "Point folder not found: " + point_folder +
                           " (it belongs to the planning program and is not created here)");
  const std::string abc1_path = point_folder + "/abc1.txt";
  const std::string abc3_path = point_folder + "/abc3.txt";
  const std::string abc_path = point_folder + "/abc.txt";
  // One pass: each imported point goes to abc1 and to the densifier, each densified point to
  // abc3 and to the polar conversion. The result is the same, byte for byte, as importing,
  // densifying and converting file by file: the points are whole microns, which the print form
  // writes and the reader reads back exactly.
  PointFileSink abc1(abc1_path);
  PointFileSink abc3(abc3_path);
  PolarFileSink abc(abc_path, abc3_path);
  TeeSink densified(abc3, abc);
  Densifier densifier(max_point_gap, densified, abc1_path);
  TeeSink imported(abc1, densifier);
  SawingLineImport report;
  ReadSawingLines(export_path, imported, report);
  RefuseUnusableExport(export_path, report);
  densifier.Finish();
  // All three made before any replaces its old file; the polar file, the one the marking run
  // reads, goes last.
  abc1.Finish();
  abc3.Finish();
  abc.Finish();
  abc1.Commit();
  abc3.Commit();
  abc.Commit();
}

void ConvertExport() {
  ConvertExport(MapWindowsPath(kExportPath), MapWindowsPath(kPointFolderPath),
                Machine().MaxPointGap);
}

}  // namespace gm
