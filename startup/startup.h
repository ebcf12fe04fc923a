// The life of the process: Main, and the window's load, paint and unload handlers.
#pragma once

namespace gm {

// Prepares the machine state, reads the port, parameter and position files, parks, fills the
// tables, latches the start outputs and shows the panel.
void Main();
void PanelLoad();
void PanelPaint();
// Last output byte (the laser bit at its off level), control register 0, position file written.
// The caller then ends the process.
void PanelUnload();
// Makes the four routines above, and the focus adjustment of Text4, the window's handlers.
void InstallPanelHandlers();

}  // namespace gm
