// The position file "last.txt" and the port file "c:\windows\pci.dll".
#pragma once

#include <string>

namespace gm {

// Port file: its existence (a regular file) sets PortMode 1 and its first item PortBase; else
// PortMode 0. A first item that is missing, not a number or not a port (a whole number from 0 to
// 65535) raises, naming "pci.dll item 1 ... on line N". A folder or a special file of its name
// (a named pipe, a device) is never opened: PortMode 0, and PortFileNote() says what stood there.
void ReadPortFile();
// What the last ReadPortFile has to tell of a port file that is not a regular file
// ("/c/windows/pci.dll is a folder, not a regular file: port mode 0, no register block"), or "".
const std::string& PortFileNote();
// Position file, every failure ignored: CurDegree, CurHeight, CurFocus, FocusAdjust. A value that
// is not a number (text, NaN, Inf, 1e999, damaged bytes), or a degree a park could not turn back
// (beyond 483183820), is set aside: its field keeps the value it had (unknown, as on a first
// start), the file is kept as "last.txt.damaged" beside it with the file's own permissions, and
// the returned report names the file, the line and each value set aside ("last.txt line 1:
// value 'abc' set aside, position unknown ..."). A folder or special file in its place is not
// read ("last.txt is a named pipe, not a regular file: not read, position unknown"). The report
// begins with PortFileNote(), which start-up shows with it; empty when there is nothing to say.
std::string ReadPositionFile();
// Writes the four values as one line, replacing the file whole (a failed write leaves the
// previous file intact; a link named last.txt stays a link). Failures go to the caller.
void WritePositionFile();

}  // namespace gm
