// Splitting the command line of girdlemark-path.
#include "arguments.h"

#include <algorithm>

namespace gm::path_tool {

// Goes through the arguments once, left to right, sorting them into help, options with values and
// positionals, and throws UsageError at the first one it cannot place. ExpectPositional then
// checks the number of positionals on the result.
Arguments ParseArguments(const std::vector<std::string>& args,
                         const std::vector<std::string>& value_options) {
  Arguments a;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      a.help = true;
    } else if (std::find(value_options.begin(), value_options.end(), arg) != value_options.end()) {
      if (i + 1 >= args.size()) throw UsageError(arg + " needs a value");
      if (a.Has(arg)) throw UsageError(arg + " is given twice");
      // Takes the next argument unread, so "--start -5,0,0" keeps its minus sign and is not
      // refused as an unknown option.
      a.options[arg] = args[++i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      throw UsageError("unknown option " + arg);
    } else {
      a.positional.push_back(arg);
    }
  }
  return a;
}

void ExpectPositional(const Arguments& a, size_t count, const std::string& names) {
  if (a.positional.size() < count) throw UsageError("missing argument: expected " + names);
  if (a.positional.size() > count)
    throw UsageError("unexpected argument \"" + a.positional[count] + "\": expected " + names);
}

}  // namespace gm::path_tool
