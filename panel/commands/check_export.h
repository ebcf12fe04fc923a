// The console's "Check export": what "Get Data and MARK" would do now with the planning export,
// nothing written and nothing moved (export_check.h), the position lock's refusal included.
#pragma once

#include "marking/export_check.h"

namespace gm {

ExportCheck CheckExportNow();

}  // namespace gm
