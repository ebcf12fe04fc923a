// The command line of girdlemark-path: a subcommand's positional arguments and its "--name value"
// options, with plain-word complaints about what is missing or unknown.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace gm::path_tool {

// A command line the tool cannot act on; the message says what is wrong.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Arguments {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;  // "--max-gap" -> "100"
  bool help = false;

  bool Has(const std::string& option) const { return options.count(option) != 0; }
  const std::string& Option(const std::string& option) const { return options.at(option); }
};

// Splits `args`; every option in `value_options` takes the next argument as its value ("-o" and
// "--name" forms alike), "--help" or "-h" sets help, anything else starting with "-" is unknown.
Arguments ParseArguments(const std::vector<std::string>& args,
                         const std::vector<std::string>& value_options);
// Raises UsageError unless exactly `count` positional arguments were given; `names` lists them.
void ExpectPositional(const Arguments& a, size_t count, const std::string& names);

}  // namespace gm::path_tool
