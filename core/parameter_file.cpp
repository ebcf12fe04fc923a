// Reading the parameter file's values and labels item by item.
#include "core/parameter_file.h"

#include <string>

#include "core/item_reader.h"

namespace gm {

namespace {

// A value of the 16-bit kind: a number rounds half to even, an unquoted empty item is 0, any
// other text is a type mismatch.
Loose Int16Value(ItemReader& file, const ParameterItem& item) {
  ItemReader::Item read = file.Next();
  auto fail = [&](ErrorCode code, const char* why) {
    return RuntimeError(code, file.path(), "item " + std::to_string(item.number) + why);
  };
  if (!read.numeric) {
    if (!read.quoted && read.text.empty()) return Loose::Int16(0);
    throw fail(ErrorCode::TypeMismatch, " is not a number");
  }
  try {
    return Loose::Int16(ToInt16Checked(read.number));
  } catch (const RuntimeError&) {
    throw fail(ErrorCode::Overflow, " is outside -32768 to 32767");
  }
}

// Where the reading is: the item, its value or its label, and the line that starts on.
struct Place {
  int item = 0;
  bool at_label = false;
  long line = 0;
};

void ReadItems(ItemReader& file, ParameterValues& values, Place& place) {
  for (const ParameterItem& parameter : kParameterItems) {
    place = {parameter.number, false, file.line()};
    values.value[parameter.number - 1] =
        parameter.kind == ParameterKind::Int16 ? Int16Value(file, parameter) : file.NextValue();
    values.count = parameter.number;
    place = {parameter.number, true, file.line()};
    file.Next();  // the label carries no meaning
  }
}

}  // namespace

ParameterValues ReadParameterFile(const std::string& path) {
  ParameterValues values;
  Place place;
  try {
    ItemReader file(path);
    ReadItems(file, values, place);
  } catch (const RuntimeError& e) {
    values.failure = ParameterFailure{e, place.item, place.at_label, place.line};
  }
  return values;
}

}  // namespace gm
