// The position file "last.txt" and the port file "c:\windows\pci.dll".
#pragma once

#include <string>

namespace gm {

// Port file: its existence sets PortMode 1 and its first item PortBase; else PortMode 0. A first
// item that is missing, not a number or not a port (a whole number from 0 to 65535) raises,
// naming "pci.dll item 1".
void ReadPortFile();
// Position file, every failure ignored: CurDegree, CurHeight, CurFocus, FocusAdjust. A value that
// is not a number (text, NaN, Inf, 1e999, damaged bytes) is set aside: its field keeps the value
// it had (unknown, as on a first start), the file is kept as "last.txt.damaged" beside it, and
// the returned report names the file, the line and each value set aside ("last.txt line 1:
// value 'abc' set aside, position unknown ..."). Empty when nothing was set aside.
std::string ReadPositionFile();
// Writes the four values as one line, replacing the file whole (a failed write leaves the
// previous file intact; a link named last.txt stays a link). Failures go to the caller.
void WritePositionFile();

}  // namespace gm
