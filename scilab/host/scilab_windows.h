// The scopes' windows as Scilab graphic windows.  When the Scilab process
// has graphics (the full program or `scilab -nw`, not -nwni), each window
// the graphics host records is shown in the Scilab figure of its number:
// one axes, one polyline per curve (marks for the negative styles, bars for
// plot2d3_, 3-D polylines for param3d1_), the caption as the figure's name
// and the legend as the axes' title.  The figures follow the pictures: a
// view sends only what changed since it last looked.
#ifndef VEXIL_SCILAB_WINDOWS_H
#define VEXIL_SCILAB_WINDOWS_H

namespace vexil::scilab {

#ifdef VEXIL_SCILAB_WINDOWS
// Scilab runs with graphics: its mode is not NWNI and its graphics module
// (not the stand-in it loads without graphics) is loaded.
bool scilab_has_graphics();

// Brings every Scilab figure up to date with its window's picture; false
// when a figure could not be made at all (no display after all): the
// pictures then go to files instead.
bool show_in_scilab_windows();
#else
// Built without Scilab's headers: the pictures go to files.
inline bool scilab_has_graphics() { return false; }
inline bool show_in_scilab_windows() { return false; }
#endif

}  // namespace vexil::scilab

#endif
