// The position file "last.txt" and the port file "c:\windows\pci.dll".
#pragma once

namespace gm {

// Port file: its existence sets PortMode 1 and its first item PortBase; else PortMode 0.
void ReadPortFile();
// Position file, every failure ignored: CurDegree, CurHeight, CurFocus, FocusAdjust.
void ReadPositionFile();
// Writes the four values as one line. The new file is written beside the old one and put in its
// place in one step, so a failed write leaves the previous file intact. Failures go to the caller.
void WritePositionFile();

}  // namespace gm
