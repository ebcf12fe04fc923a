// Reading the parameter file's values and labels item by item.
#include "core/parameter_file.h"

#include <optional>
#include <string>

#include "core/fixed_fields.h"
#include "core/item_reader.h"
#include "core/number_forms.h"
#include "core/setting_values.h"

namespace gm {

bool ParameterRange::Holds(double v) const {
  const double magnitude = v < 0 ? -v : v;
  return v >= -largest && v <= largest && (smallest == 0 || magnitude >= smallest);
}

std::string ParameterRange::Rule() const {
  if (largest == kAnyValue) return "";
  std::string rule = "must lie from " + LabelForm(-largest) + " to " + LabelForm(largest);
  if (smallest > 0) rule += ", at least " + LabelForm(smallest) + " away from 0";
  return rule + ": " + why;
}

const ParameterRange& RangeOf(int item) {
  return kParameterRanges[item - 1];
}

namespace {

// Where the reading is: the item, its value or its label, and the line that starts on.
struct Place {
  int item = 0;
  bool at_label = false;
  long line = 0;
};

// The next item of the value or label at `place`; a failure of the reading (the file ending
// first, a failed read) raises naming that item.
ItemReader::Item Take(ItemReader& file, const Place& place) {
  try {
    return file.Next();
  } catch (const RuntimeError& e) {
    const char* part = place.at_label ? "label" : "value";
    std::string detail = e.code() == ErrorCode::InputPastEndOfFile
                             ? std::string("the file ends before its ") + part
                             : e.detail();
    throw SettingItemError(e.code(), file.path(), place.item, kParameterItems[place.item - 1].name,
                           place.line, "", detail);
  }
}

// The value of `parameter` as its kind takes it. A value that is not a number is a type mismatch
// of its item at once, rather than a failure wherever the machine first computes with it; an
// unquoted empty item is empty (0). The 16-bit item rounds half to even and takes no text at all;
// the single-precision item must fit single precision.
Loose ValueOf(const ItemReader::Item& read, const ParameterItem& parameter, const std::string& path,
              long line) {
  auto fail = [&](ErrorCode code, const std::string& detail) {
    return SettingItemError(code, path, parameter.number, parameter.name, line, QuotedValue(read),
                            detail);
  };
  // An editor that saved the file as "UTF-8 with BOM" put three bytes before the first value,
  // which no message could show: they are named, and the value is shown without them.
  static constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
  if (parameter.number == 1 && read.text.rfind(kByteOrderMark, 0) == 0) {
    ItemReader::Item rest = read;
    rest.text.erase(0, sizeof kByteOrderMark - 1);
    throw SettingItemError(ErrorCode::TypeMismatch, path, parameter.number, parameter.name, line,
                           QuotedValue(rest),
                           "the file begins with a UTF-8 byte-order mark (the bytes EF BB BF); "
                           "save it as plain text without one");
  }
  if (parameter.kind == ParameterKind::Int16) {
    if (!read.numeric) {
      if (!read.quoted && read.text.empty()) return Loose::Int16(0);
      throw fail(ErrorCode::TypeMismatch, "");
    }
    try {
      return Loose::Int16(ToInt16Checked(read.number));
    } catch (const RuntimeError&) {
      throw fail(ErrorCode::Overflow, "outside -32768 to 32767");
    }
  }
  std::optional<Loose> value = SettingValue(read);
  if (!value) throw fail(ErrorCode::TypeMismatch, "");
  if (parameter.kind == ParameterKind::Single) {
    try {
      SingleField single;
      single = *value;
    } catch (const RuntimeError&) {
      throw fail(ErrorCode::Overflow, "beyond single precision");
    }
  }
  const ParameterRange& range = RangeOf(parameter.number);
  if (!range.Holds(value->ToDouble())) throw fail(ErrorCode::Overflow, range.Rule());
  return *value;
}

void ReadItems(ItemReader& file, ParameterValues& values, Place& place) {
  for (const ParameterItem& parameter : kParameterItems) {
    place = {parameter.number, false, file.line()};
    values.value[parameter.number - 1] =
        ValueOf(Take(file, place), parameter, file.path(), place.line);
    values.count = parameter.number;
    place = {parameter.number, true, file.line()};
    Take(file, place);  // the label carries no meaning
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
