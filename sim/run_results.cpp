// A run's results from its final values (run_results.h).
#include "run_results.h"

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis_results.h"
#include "results.h"

namespace vexil::sim {
namespace {

// The final value that a result's reference reads.
double reference_value(const Runtime &rt, const ResultReference &ref) {
    if (ref.analysis) {
        for (const AnalysisOutcome &a : rt.summary.analyses)
            if (a.name == ref.block)
                for (const auto &[name, value] : a.outputs)
                    if (name == ref.field) return value;
        throw std::runtime_error("the analysis '" + ref.block + "' gave no " + ref.field);
    }
    const int i = rt.diagram.find_block(ref.block);
    if (i < 0) throw std::runtime_error("no block named '" + ref.block + "'");
    const RuntimeBlock &b = rt.blocks[i];
    if (ref.field == "activations") return static_cast<double>(b.activations);
    if (!ref.indexed) throw std::runtime_error(ref.text + " needs an index [K]");
    const std::size_t k = ref.index;
    const double *data = nullptr;
    std::size_t size = 0;
    if (ref.field == "z") data = b.z.data(), size = b.z.size();
    else if (ref.field == "x") data = b.x, size = static_cast<std::size_t>(b.nx);
    else if (ref.field == "rpar") data = b.rpar.data(), size = b.rpar.size();
    else {
        const std::size_t port = std::stoul(ref.field.substr(3));
        if (port < 1 || port > b.out.size()) throw std::runtime_error(ref.text + ": no such output port");
        data = b.out[port - 1].data(), size = b.out[port - 1].size();
    }
    if (k >= size)
        throw std::runtime_error(ref.text + ": index " + std::to_string(k) + " beyond its " +
                                 std::to_string(size) + " entries");
    return data[k];
}

}  // namespace

void evaluate_run_results(Runtime &rt) {
    const std::vector<ResultReference> refs = result_references(rt.diagram);
    ResultInputs &inputs = rt.summary.result_inputs;
    inputs.t_end = rt.t;
    inputs.activations = static_cast<double>(rt.summary.activations);
    inputs.values.clear();
    for (const ResultReference &ref : refs) {
        try {
            inputs.values.push_back(reference_value(rt, ref));
        } catch (const std::exception &e) {
            // The results that read it are marked; the others keep their values.
            inputs.values.push_back(std::numeric_limits<double>::quiet_NaN());
            rt.summary.warnings.push_back(diagram_message(rt.diagram.file, "", "results." + ref.result, e.what()));
        }
    }
    rt.summary.results = evaluate_results(rt.diagram, refs, inputs, &rt.summary.warnings);
}

}  // namespace vexil::sim
