// The two text forms of a number: the label form ("0.5", "-1500", up to 15 significant digits)
// and the print form of the files (" .5 ", "-1500 "), as strings or written into a buffer.
#pragma once

#include <string>

namespace gm {

// The label form: up to 15 significant digits, "0.5", "-0.5", no blanks.
std::string LabelForm(double v);
// The print form: the sign or a blank, no zero before the point, a blank after: " .5 ", "-200 ".
std::string PrintForm(double v);
// The print form written at `out`, which has room for kNumberFormRoom characters; returns the end
// (the characters after it may have been written over). For writers that put many numbers into a
// buffer of their own.
constexpr int kNumberFormRoom = 48;
char* WritePrintForm(double v, char* out);
// The print forms of three numbers one after the other, as a record of the point files holds
// them; `out` has room for 3 * kNumberFormRoom characters.
char* WritePrintForms(double a, double b, double c, char* out);

}  // namespace gm
