// The marking-data pipeline of "Get Data and MARK" and of girdlemark-path convert: import the
// planning export, densify the path and convert it to polar records, replacing the three point
// files together only when all three were made, so that any failure keeps the point files of the
// last good import (and the marking run never gets a half-made path).
#pragma once

#include <string>

#include "core/loose.h"

namespace gm {

// Writes abc1.txt, abc3.txt and abc.txt in `point_folder` from `export_path`. Raises RuntimeError
// whose detail names the file and the line, record or item at fault: the export missing
// ("Planning export not found: ..."), the point folder missing (it belongs to the planning program
// and is not created), an export without sawing-line entries, an entry that gives no point, a
// MaxPointGap that rounds to 0 while a gap exceeds it, a failed write.
void ConvertExport(const std::string& export_path, const std::string& point_folder,
                   const Loose& max_point_gap);
// The same on the fixed paths: "c:\tavu\ZintarJarvo\plane1.osf" into "c:\tesk3d", with
// MaxPointGap of the machine state.
void ConvertExport();

}  // namespace gm
