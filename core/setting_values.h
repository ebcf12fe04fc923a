// The value items of the settings files (para.txt, last.txt, pci.dll): which of them are numbers,
// and how a report names the file, the item and the value it held.
#pragma once

#include <optional>
#include <string>

#include "core/item_reader.h"
#include "core/loose.h"
#include "files/runtime_error.h"

namespace gm {

// A value item as the machine takes it: a number item, or a quoted text that reads as a number,
// as that number (a double); an unquoted empty item as empty. Nothing for anything else: text,
// NaN, Inf, a number beyond the range of a double, damaged bytes, a quote the file never closes.
std::optional<Loose> SettingValue(const ItemReader::Item& item);

// The value as a report quotes it, in single quotes: what stands in the value's place (an
// unquoted text up to its first blank, for the rest of its line is the label), cut short, control
// characters spelt out.
std::string QuotedValue(const ItemReader::Item& item);

// The error of a value item, naming the file, the item, its line (when above 0) and, when given,
// its value and a detail:
// "Run-time error '13': Type mismatch: /home/op/para.txt item 12 (FocusInvert) 'abc' on line 12".
RuntimeError SettingItemError(ErrorCode code, const std::string& path, int item, const char* name,
                              long line, const std::string& quoted_value = "",
                              const std::string& detail = "");

}  // namespace gm
