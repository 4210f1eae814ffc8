// A sweep's results as a picture: the results against the swept variable,
// drawn by the host's renderer to SVG or PNG.
//
// A diagram says what to draw in its "plot" object (sim/README.md):
//   "plot": { "title": "...", "x_label": "...", "y_label": "...",
//             "points": [ { "result": "ber", "spread": "ber*ratio_sd", "label": "simulated" } ],
//             "lines":  [ { "result": "theory", "label": "theory" } ] }
// points are simulated values drawn as marks, with a bar of ± spread (an
// expression of the row's results) where one is given; lines are curves
// through every row (a theory).  Without a "plot", the rates are drawn as
// points (results whose every value lies in [0, 1]), or else the results
// that are not counts; a rate's interval columns (NAME_low, NAME_high)
// are its bars.  The y axis is logarithmic when every value drawn is
// positive; a grid lies under the curves, and no mark sits on the frame.
#ifndef VEXIL_SIM_PLOT_H
#define VEXIL_SIM_PLOT_H

#include <string>
#include <vector>

#include "diagram.h"
#include "diagram_reader.h"
#include "vexil_graphics_control.hpp"
#include "sweep.h"

namespace vexil::sim {

struct PlotSeries {
    std::string result;
    std::string label;
    std::string spread;  // expression of the row's results; empty: none
};

struct PlotSpec {
    std::string title, x_label, y_label;
    std::vector<PlotSeries> points, lines;
    bool automatic = false;  // no "plot": points are every result, chosen from when drawn
};

// One curve of a figure: marks with bars from lo to hi (equal: none), or a
// line through its points.
struct FigureSeries {
    std::string label;
    std::vector<double> x, y, lo, hi;
    bool line = false;
};

struct Figure {
    std::string title, x_label, y_label;
    std::vector<FigureSeries> series;
};

// Of named columns of values, those drawn when nothing says which: the
// rates that have interval columns (NAME_low, NAME_high), or else every
// rate (values in [0, 1]), or else the measures that are not counts, or
// else the counts.
std::vector<std::string> default_series(
    const std::vector<std::pair<std::string, std::vector<double>>> &columns);

// The window a figure is drawn as: a grid, the lines, then each series'
// bars and marks.
vexil::host::GraphicsWindow figure_window(const Figure &figure);

// Draws a figure to FILE.svg or FILE.png; the file appears whole.  Throws
// std::runtime_error when it cannot be written.
void write_figure(const std::string &path, const Figure &figure);

// Tables written by sweeps (CSV: the swept variable, then one column a
// result), each under its label, in one figure: the columns named in
// `only`, or else each table's default_series, with their interval columns
// as bars.  Throws std::runtime_error naming a file that cannot be read.
Figure figure_of_tables(const std::vector<std::string> &files, const std::vector<std::string> &labels,
                        const std::vector<std::string> &only);

// The diagram's "plot" object, checked against its results; throws
// DiagramError naming the field.
PlotSpec plot_spec(const DiagramSource &source, const Diagram &diagram);

// Writes the picture; the file's ending (.svg or .png) chooses the format.
// Throws std::runtime_error when the file cannot be written.
// The file appears whole (drawn under a temporary name, then moved); a
// partial table's picture says so in its title.
void write_sweep_plot(const std::string &path, const std::string &variable,
                      const std::vector<SweepRow> &rows, const PlotSpec &drawing, bool partial = false);

}  // namespace vexil::sim

#endif
