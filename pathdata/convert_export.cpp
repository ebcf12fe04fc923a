// ConvertExport: export -> abc1.txt -> abc3.txt -> abc.txt, all three or none replaced.
#include "pathdata/convert_export.h"

#include "core/machine_state.h"
#include "pathdata/file_checks.h"
#include "pathdata/pending_file.h"
#include "pathdata/point_stream.h"
#include "pathdata/sawing_line.h"
#include "platform/paths.h"
#include "platform/runtime_error.h"

namespace gm {

namespace {

// The three files of one conversion, made beside the point files under a suffix of their own;
// whatever is left of them is removed unless they were put in place.
struct NextFiles {
  explicit NextFiles(const std::string& folder)
      : abc1(folder + "/abc1.txt"), abc3(folder + "/abc3.txt"), abc(folder + "/abc.txt") {}
  ~NextFiles() {
    if (placed) return;
    for (const std::string* path : {&abc1, &abc3, &abc}) RemoveLeftover(*path + kSuffix);
  }
  std::string Next(const std::string& path) const { return path + kSuffix; }
  // Puts the three in place; the polar file, the one the marking run reads, goes last.
  void Place() {
    for (const std::string* path : {&abc1, &abc3, &abc})
      ReplaceFile(Next(*path), *path, "point file");
    placed = true;
  }
  static constexpr const char* kSuffix = ".next";
  std::string abc1, abc3, abc;
  bool placed = false;
};

}  // namespace

void ConvertExport(const std::string& export_path, const std::string& point_folder,
                   const Loose& max_point_gap) {
  RequireFile(export_path, "Planning export");
  if (!FolderExists(point_folder))
    throw RuntimeError(ErrorCode::PathNotFound, point_folder,
                       "Point folder not found: " + point_folder +
                           " (it belongs to the planning program and is not created here)");
  NextFiles files(point_folder);
  // One pass: each imported point goes to abc1 and to the densifier, each densified point to
  // abc3 and to the polar conversion. The result is the same, byte for byte, as importing,
  // densifying and converting file by file: the points are whole microns, which the print form
  // writes and the reader reads back exactly.
  PointFileSink abc1(files.Next(files.abc1), files.abc1);
  PointFileSink abc3(files.Next(files.abc3), files.abc3);
  PolarFileSink abc(files.Next(files.abc), files.abc, files.abc3);
  TeeSink densified(abc3, abc);
  Densifier densifier(max_point_gap, densified, files.abc1);
  TeeSink imported(abc1, densifier);
  SawingLineImport report;
  ReadSawingLines(export_path, imported, report);
  RefuseUnusableExport(export_path, report);
  densifier.Finish();
  abc1.Close();
  abc3.Close();
  abc.Close();
  files.Place();
}

void ConvertExport() {
  ConvertExport(MapWindowsPath(kExportPath), MapWindowsPath(kPointFolderPath),
                Machine().MaxPointGap);
}

}  // namespace gm
