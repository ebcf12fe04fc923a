// Reading the parameter file's values for girdlemark-path.
#include "parameter_items.h"

#include "files/runtime_error.h"
#include "pathdata/file_checks.h"

namespace gm::path_tool {

// Reads the parameter file through ReadParameterFile, which hands back a failure as data beside
// the values, and turns such a failure into an exception, so a caller holds only complete values.
ParameterItems ReadParameterItems(const std::string& path) {
  RequireFile(path, "Parameter file");
  ParameterItems items{ReadParameterFile(path)};
  if (!items.values.failure) return items;
  const ParameterFailure& failure = *items.values.failure;
  // Only a file that ends early is reworded, to name item and line; other errors are thrown as
  // they came.
  if (failure.error.code() != ErrorCode::InputPastEndOfFile) throw failure.error;
  throw RuntimeError(ErrorCode::InputPastEndOfFile, path,
                     "Parameter file " + path + " ends before the " +
                         (failure.at_label ? "label" : "value") + " of item " +
                         std::to_string(failure.item) + " (line " + std::to_string(failure.line) +
                         "); it needs 16 value/label pairs");
}

}  // namespace gm::path_tool
