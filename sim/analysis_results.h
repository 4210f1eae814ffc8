// A diagram's analyses: spectra, phase noise, eyes, constellations, symbol
// errors and histograms of its probes' records, computed after the run (and
// so per sweep point and per replica).  Each analysis gives named outputs,
// which the results read as NAME.OUTPUT beside the blocks' final values,
// and may draw a picture (analysis_plots.h).  The arithmetic is the
// analyses library's (analyses.h); this file ties it to diagrams.
#ifndef VEXIL_SIM_ANALYSIS_RESULTS_H
#define VEXIL_SIM_ANALYSIS_RESULTS_H

#include <string>
#include <utility>
#include <vector>

#include "analysis_plots.h"
#include "diagram.h"
#include "diagram_values.h"

namespace vexil::sim {

// One output of an analysis kind: its name, and whether replicas add it up
// (a count) rather than average it.
struct AnalysisOutput {
    const char *name;
    bool count;
};

// The outputs of a kind, in the order they are computed; null for a kind
// that does not exist.
const std::vector<AnalysisOutput> *analysis_outputs(const std::string &kind);
// "psd, phase_noise, ...": for messages.
std::string analysis_kind_names();

// Reads the diagram's "analyses" object into d.analyses (the probes must be
// read already); refusals name the file, the analysis and the field.
void read_analyses(const Json &analyses, Evaluator &evaluator, Diagram &d);

// The analysis of that name; null when there is none.
const AnalysisDefinition *find_analysis(const Diagram &d, const std::string &name);

// A probe's rows from the analysis's start time on: the dates and the
// columns the analysis reads.
struct AnalysisRecord {
    std::vector<double> time;
    std::vector<std::vector<double>> columns;
};

// The named outputs of an analysis of a record, in its kind's order; draws
// its picture into `picture` unless that is empty.  Throws
// std::invalid_argument or std::runtime_error with the reason when the
// record cannot give them.
std::vector<std::pair<std::string, double>> compute_analysis(const AnalysisDefinition &a,
                                                             const AnalysisRecord &record,
                                                             const PictureFiles &picture);

}  // namespace vexil::sim

#endif
