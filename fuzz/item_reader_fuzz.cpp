// The item reader on any bytes: read to the end as items, as settings values, as numbers and as the
// text items of the export (never numbers, and one said to end the file is the last). Each call
// must take something from the file (or the reads would never end), a number item must be
// finite, and the line count can only grow and never pass the file's line ends. Every number is
// also checked against the C library: its value is what strtod gives for its text, its label
// form is printf's 15-digit general form, and its print form reads back to the same text.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "core/item_reader.h"
#include "core/number_forms.h"
#include "core/number_reading.h"
#include "core/setting_values.h"
#include "fuzz_support.h"

namespace {

long LineEnds(const uint8_t* data, size_t size) {
  long ends = 0;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') ++ends;
    if (data[i] == '\r' && (i + 1 == size || data[i + 1] != '\n')) ++ends;
  }
  return ends;
}

// The number forms of the reader and the printer against the C library's.
void CheckNumber(const gm::ItemReader::Item& item) {
  if (!std::isfinite(item.number))
    gm::fuzz::Finding("a number item that is not finite: " + item.text);
  double reference = std::strtod(item.text.c_str(), nullptr);
  if (std::memcmp(&reference, &item.number, sizeof reference) != 0 &&
      !(reference == 0 && item.number == 0))
    gm::fuzz::Finding("the number \"" + item.text + "\" is read unlike strtod");
  char printed[40];
  std::snprintf(printed, sizeof printed, "%.15G", item.number);
  std::string label = gm::LabelForm(item.number);
  if (item.number != 0 && label != printed)
    gm::fuzz::Finding("label form " + label + " of \"" + item.text + "\", printf gives " + printed);
  double again = 0;
  if (!gm::ParseWholeNumber(gm::PrintForm(item.number), &again) || gm::LabelForm(again) != label)
    gm::fuzz::Finding("the print form \"" + gm::PrintForm(item.number) + "\" does not read back");
}

enum class Way { Items, Values, Numbers, TextItems };

void ReadToEnd(const std::string& path, Way way, size_t size, long line_ends) {
  gm::ItemReader reader(
      path, way == Way::TextItems ? gm::ItemReader::Mode::Text : gm::ItemReader::Mode::Numbers);
  size_t calls = 0;
  long line = reader.line();
  while (!reader.AtEnd()) {
    if (++calls > size + 1) gm::fuzz::Finding("the item reader stopped taking bytes");
    gm::fuzz::Expect([&] {
      switch (way) {
        case Way::Items: {
          gm::ItemReader::Item item = reader.Next();
          if (item.numeric) CheckNumber(item);
          break;
        }
        case Way::Values: {
          // A settings value is a finite number or empty, or none at all.
          std::optional<gm::Loose> value = gm::SettingValue(reader.Next());
          if (value && !value->IsEmpty() && !std::isfinite(value->ToDouble()))
            gm::fuzz::Finding("a settings value that is not a finite number");
          break;
        }
        case Way::Numbers:
          if (!std::isfinite(reader.NextNumber())) gm::fuzz::Finding("NextNumber not finite");
          break;
        case Way::TextItems: {
          gm::ItemReader::Item item = reader.Next();
          if (item.numeric) gm::fuzz::Finding("a text item that is a number: " + item.text);
          if (item.unterminated && !reader.AtEnd())
            gm::fuzz::Finding("a text item said to end the file, and more follows it");
          break;
        }
      }
    });
    if (reader.line() < line) gm::fuzz::Finding("the line count went back");
    line = reader.line();
    if (line > line_ends + 1) gm::fuzz::Finding("more lines counted than the file has");
  }
  // At the end every read is input past end of file, nothing else.
  bool raised = false;
  try {
    reader.Next();
  } catch (const gm::RuntimeError& e) {
    raised = e.code() == gm::ErrorCode::InputPastEndOfFile;
  }
  if (!raised) gm::fuzz::Finding("a read at the end did not raise input past end of file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = gm::fuzz::Scratch() + "/items.txt";
  gm::fuzz::PutFile(path, data, size);
  long line_ends = LineEnds(data, size);
  for (Way way : {Way::Items, Way::Values, Way::Numbers, Way::TextItems})
    gm::fuzz::Expect([&] { ReadToEnd(path, way, size, line_ends); });
  return 0;
}
