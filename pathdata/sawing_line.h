// The sawing-line import: picks the sawing-line entries out of the planning export and writes
// them as Cartesian points in microns.
#pragma once

#include <string>

namespace gm {

// Reads `export_path`, writes `abc1_path`. Returns the number of points written.
long ImportSawingLine(const std::string& export_path, const std::string& abc1_path);
// The same on the fixed paths "c:\tavu\ZintarJarvo\plane1.osf" and "c:\tesk3d\abc1.txt".
void ImportSawingLine();

}  // namespace gm
