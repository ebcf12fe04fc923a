// girdlemark-path check and check-settings: what the panel would do with an export or point file
// before anything is fired, and whether it would start with the settings files of a folder.
#pragma once

#include "arguments.h"

namespace gm::path_tool {

extern const char kCheckHelp[];
extern const char kCheckSettingsHelp[];

// 0 when "Get Data and MARK" (or "MARK " for a point file) would mark the path, 1 when it would
// refuse it; the report on the standard output either way.
int Check(const Arguments& a);
// 0 when the panel would start with the folder's para.txt, last.txt and drive_c/windows/pci.dll.
int CheckSettings(const Arguments& a);

}  // namespace gm::path_tool
