// Control side of the host's graphics windows, for the simulator and for
// tests.  Everything acts on the calling thread's graphics state.
//
// Files: when a directory is set, each window n is rendered to
// <dir>/window-<n>.png and <dir>/window-<n>.svg.  A window is rendered again
// when a scope starts its next drawing sequence (its "xget" "window") after
// the window's picture changed, and by render_windows(); each file is
// written beside its final name and then renamed, so a reader never sees a
// half-written picture.
#ifndef VEXIL_GRAPHICS_CONTROL_HPP
#define VEXIL_GRAPHICS_CONTROL_HPP

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vexil_host.h"

namespace vexil::host {

// One drawing call recorded in a window's picture, with the drawing state
// (colour mode, dashes) in force when it was made.
struct GraphicsItem {
    enum class Kind { curves, bars, curve3d, legend, grid, density };
    Kind kind = Kind::curves;
    // curves and bars: nc curves of np points, x and y of nc * np values.
    // curve3d: n curves of np points in x, y, z.
    // density: a grid of nc columns by np rows over the bounds, z holding
    // nc * np values in [0, 1] row by row from the bottom (0 white, 1 the
    // darkest shade of its style's colour): an eye's persistence.
    int nc = 0, np = 0;
    std::vector<double> x, y, z;
    std::vector<int> styles;       // curves, bars, legend: one per curve
    std::string plot_flags;        // curves and bars
    std::string text;              // the legend argument / legend text
    std::array<double, 4> bounds{};  // xmin, ymin, xmax, ymax
    std::array<int, 4> graduations{};
    // curve3d
    int colour_flag = 0;
    std::vector<int> colours;
    double theta = 0.0, alpha = 0.0;
    std::array<int, 3> flags3{};
    std::array<double, 6> box{};   // xmin, xmax, ymin, ymax, zmin, zmax
    // grid
    int grid_style = 0;
    // drawing state at the call
    int colour_mode = 1;
    int dashes = 0;
};

// A copy of one window: its settings and its current picture.
struct GraphicsWindow {
    int number = 0;
    bool position_set = false, size_set = false;
    int x = 0, y = 0;               // "wpos"
    int width = 600, height = 400;  // "wdim"
    int colour_mode = 1, wresize = 0, alufunction = 3, dashes = 0;
    std::string caption;            // "xname"
    std::array<double, 4> frame{0.0, 0.0, 1.0, 1.0};   // setscale2d_
    std::array<double, 4> scale{0.0, 0.0, 1.0, 1.0};   // xmin, ymin, xmax, ymax
    std::string log_flags = "nn";  // x then y: 'l' a logarithmic axis
    std::string x_label, y_label;  // axis names (set by the host's own plots)
    // Every command addressed to the window since its picture last began
    // ("xstart") or was emptied ("xclear"), e.g. "xset dashes 0", "plot2d".
    std::vector<std::string> commands;
    std::vector<GraphicsItem> items;
    int pictures = 0;  // "xstart" calls
    int clears = 0;    // "xclear" calls
    int renders = 0;   // times its files were written
    // Counts every change of settings or picture: a view of the window
    // that saw this revision is up to date.
    unsigned long long revision = 0;
};

// Where the windows' files go; empty (the default): record, write nothing.
// The folder is created when missing.
VEXIL_HOST_API void set_graphics_directory(const std::string &dir);
VEXIL_HOST_API std::string graphics_directory();
// The least time, in seconds, between two renderings of one window while a
// simulation runs (0, the default: at every redraw).  render_windows()
// always writes.
VEXIL_HOST_API void set_redraw_interval(double seconds);
// Writes every window's PNG and SVG now (the simulator calls it at the end);
// the numbers of the windows whose files were written, in increasing order
// (one that could not be written is left out, with last_render_error set).
VEXIL_HOST_API std::vector<int> render_windows();
// Windows opened on this thread, in increasing order.
VEXIL_HOST_API std::vector<int> window_numbers();
// Counts every change of any window of this thread: unchanged since a view
// last looked, no window needs looking at.
VEXIL_HOST_API unsigned long long graphics_revision();
VEXIL_HOST_API std::optional<GraphicsWindow> graphics_window(int number);
// Shows the window itself, without a copy, to `look` (a view that follows
// a long picture); false, and `look` not called, when it was never opened.
VEXIL_HOST_API bool look_at_graphics_window(int number,
                                            const std::function<void(const GraphicsWindow &)> &look);
// The window the next drawing goes to, and the driver last chosen.
VEXIL_HOST_API int current_graphics_window();
VEXIL_HOST_API std::string graphics_driver();
// The last file that could not be written, with the reason; empty if none.
VEXIL_HOST_API std::string last_render_error();
// Forgets all windows of this thread and goes back to the defaults: no
// directory, no redraw interval, window 0 current.
VEXIL_HOST_API void reset_graphics();

// The labelled ticks of an axis from lo to hi as pictures show them: round
// numbers (steps of 1, 2 or 5 times a power of ten, about `intervals` of
// them), or the decades of a logarithmic axis.
VEXIL_HOST_API std::vector<double> axis_major_ticks(double lo, double hi, bool log, int intervals);

// The rectangle of a window's 2-D axes, in the picture's pixels from its
// top left: x, y, width, height.  Curves are drawn (and clipped) inside it.
VEXIL_HOST_API std::array<double, 4> plot_frame(const GraphicsWindow &window);

// Draws one window's picture to a PNG and an SVG file of these names (an
// empty name: that one is not drawn), each whole or not at all, the earlier
// file kept until the new one is; false (with last_render_error set) when
// one could not be written.
VEXIL_HOST_API bool render_window_files(const GraphicsWindow &window,
                                        const std::string &png_path,
                                        const std::string &svg_path);

}  // namespace vexil::host

#endif
