// Reading the parameter file's values for girdlemark-path.
#include "parameter_items.h"

#include "core/item_reader.h"
#include "pathdata/file_checks.h"
#include "platform/runtime_error.h"

namespace gm::path_tool {

ParameterItems ReadParameterItems(const std::string& path) {
  RequireFile(path, "Parameter file");
  ItemReader in(path);
  ParameterItems items;
  for (int pair = 1; pair <= 16; ++pair) {
    for (int half = 0; half < 2; ++half) {
      if (in.AtEnd())
        throw RuntimeError(ErrorCode::InputPastEndOfFile, path,
                           "Parameter file " + path + " ends before the " +
                               (half == 0 ? "value" : "label") + " of item " +
                               std::to_string(pair) + " (line " + std::to_string(in.line()) +
                               "); it needs 16 value/label pairs");
      if (half == 0) {
        items.value[pair] = in.NextValue();
      } else {
        in.Next();  // the label: read and thrown away
      }
    }
  }
  return items;
}

}  // namespace gm::path_tool
