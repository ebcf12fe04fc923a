// Judging and naming the value items of the settings files.
#include "core/setting_values.h"

#include "core/message_text.h"
#include "core/number_reading.h"

namespace gm {

std::optional<Loose> SettingValue(const ItemReader::Item& item) {
  if (item.numeric) return Loose::Real(item.number);
  if (!item.quoted) {
    if (item.text.empty()) return Loose();
    return std::nullopt;  // unquoted text that read as a number would have been a number item
  }
  // A quote the file does not close is damage, whatever it holds: the writers write no quotes.
  double v;
  if (!item.unclosed && ParseWholeNumber(item.text, &v)) return Loose::Real(v);
  return std::nullopt;
}

std::string QuotedValue(const ItemReader::Item& item) {
  std::string_view value = item.text;
  if (!item.quoted) value = value.substr(0, value.find_first_of(" \t"));
  return "'" + Printable(value, 40) + "'";
}

RuntimeError SettingItemError(ErrorCode code, const std::string& path, int item, const char* name,
                              long line, const std::string& quoted_value,
                              const std::string& detail) {
  std::string subject = path + " item " + std::to_string(item) + " (" + name + ")";
  if (!quoted_value.empty()) subject += " " + quoted_value;
  if (line > 0) subject += " on line " + std::to_string(line);
  return RuntimeError(code, subject, detail);
}

}  // namespace gm
