// A diagram's results: named expressions of its context and of the run's
// final values ("BLOCK.z[K]", "BLOCK.x[K]", "BLOCK.rpar[K]", "BLOCK.outP[K]",
// "BLOCK.activations", and t_end and activations of the whole run), and of
// its analyses' outputs ("ANALYSIS.OUTPUT", analysis_results.h).  A run
// first collects the values its results read, then evaluates them; replicas
// of one run combine their collected values and evaluate once on the
// combination.
#ifndef VEXIL_SIM_RESULTS_H
#define VEXIL_SIM_RESULTS_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "diagram.h"

namespace vexil::sim {

// One reference to a block's final values or to an analysis's output, as
// written in a result.
struct ResultReference {
    std::string result;  // the result that reads it (for messages)
    std::string text;    // as written: "ber.z[0]", "spectrum.peak_db"
    std::string block;   // the block, or the analysis
    std::string field;   // z, x, rpar, outP or activations; or the analysis's output
    bool indexed = false;
    std::size_t index = 0;
    bool analysis = false;  // block names an analysis, field one of its outputs
    bool count = false;     // an analysis's output that replicas add up
};

// What one analysis of a run gave: its outputs by name, in its kind's order.
struct AnalysisOutcome {
    std::string name;
    std::vector<std::pair<std::string, double>> outputs;
};

// Every reference the diagram's results make, in the order written.
std::vector<ResultReference> result_references(const Diagram &diagram);

// What the results of one run read: the values of its references, in the
// order of result_references, and the run's own totals.
struct ResultInputs {
    double t_end = 0.0;
    double activations = 0.0;
    double runs = 1.0;  // replicas combined into these values
    std::vector<double> values;
};

// How replicas combine a value: states, outputs and counts add up (a count
// of errors over all replicas); parameters are the same in every replica;
// an analysis's measures (an EVM, a spectral level) are averaged.
enum class Combination { sum, first, mean };
Combination combination_of(const ResultReference &reference);

// Replica k's inputs added into the total, value by value.
void combine_into(ResultInputs &total, const ResultInputs &replica,
                  const std::vector<ResultReference> &references);

// Every name the results read resolved against the diagram as written: the
// blocks, fields and entries their references read, the context, the
// results before them; throws DiagramError naming the result and listing
// the names there are.  Called when a diagram is read, before anything runs.
void check_results(const Diagram &diagram);

// Evaluates the results in order (each may use the ones before it).  One
// whose expression cannot be evaluated is NaN, and a line saying why goes
// to `warnings`; the others keep their values.
std::vector<std::pair<std::string, double>> evaluate_results(
    const Diagram &diagram, const std::vector<ResultReference> &references,
    const ResultInputs &inputs, std::vector<std::string> *warnings = nullptr);

}  // namespace vexil::sim

#endif
