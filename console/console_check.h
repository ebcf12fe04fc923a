// What the console's own process works out for its commands, from files and the published record
// alone: "Check export" as "Get Data and MARK" would take the planning export now (with the
// settings and the position the panel publishes; nothing written, no port), and the resume offer
// to show.
#pragma once

#include <optional>
#include <string>

#include "marking/export_check.h"
#include "marking/resume_file.h"
#include "status/status_block.h"

namespace gm {

// The check of the planning export with that input. While the record says the position is
// uncertain the button's refusal comes first, as the panel says it.
ExportCheck CheckExportInConsole(const StatusRecord& record);

// The offer of resume.txt when the panel would take it now: none while the position is
// uncertain, without a file, or for a point file other than the one the stopped run marked.
std::optional<ResumeOffer> ResumeOfferInConsole(const StatusRecord& record);

}  // namespace gm
