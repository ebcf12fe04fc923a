// The position file "last.txt" and the port file "c:\windows\pci.dll".
#pragma once

namespace gm {

// Port file: its existence sets PortMode 1 and its first item PortBase; else PortMode 0.
void ReadPortFile();
// Position file, every failure ignored: CurDegree, CurHeight, CurFocus, FocusAdjust.
void ReadPositionFile();
// Writes the four values as one line, replacing the file whole (a failed write leaves the
// previous file intact; a link named last.txt stays a link). Failures go to the caller.
void WritePositionFile();

}  // namespace gm
