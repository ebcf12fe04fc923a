// girdlemark-path journal verify and show: the run journal's chain checked row by row, and the
// history of a stone in a table a person reads.
#pragma once

#include "arguments.h"

namespace gm::path_tool {

extern const char kJournalHelp[];

// verify: 0 when every row is whole and linked to the one before, 1 naming the first row that
// was changed, removed or inserted. show: the rows (of one stone, since a date) as a table.
int Journal(const Arguments& a);

}  // namespace gm::path_tool
