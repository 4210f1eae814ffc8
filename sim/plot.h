// A sweep's results as a picture: the results against the swept variable,
// drawn by the host's renderer to SVG or PNG.
//
// A diagram says what to draw in its "plot" object (sim/README.md):
//   "plot": { "title": "...", "x_label": "...", "y_label": "...",
//             "points": [ { "result": "ber", "spread": "ber*ratio_sd", "label": "simulated" } ],
//             "lines":  [ { "result": "theory", "label": "theory" } ] }
// points are simulated values drawn as marks, with a bar of ± spread (an
// expression of the row's results) where one is given; lines are curves
// through every row (a theory).  Without a "plot", every result is drawn as
// points.  The y axis is logarithmic when every value drawn is positive.
#ifndef VEXIL_SIM_PLOT_H
#define VEXIL_SIM_PLOT_H

#include <string>
#include <vector>

#include "diagram.h"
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
};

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
