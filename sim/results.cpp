/*
 * Turns a diagram's result expressions into numbers. result_references() finds the pieces that
 * read a block, evaluate_run_results() stores their final values in the run's result_inputs, and
 * evaluate_results() swaps each piece for a plain variable and evaluates the text. Because the
 * inputs are kept beside the results, combine_into() can add up replicas and the expressions can
 * be evaluated again on the sums. A reference and its value are linked by position alone, so both
 * scans must use the same pattern and go through the results in the same order.
 */
#include "results.h"

#include <mutex>
#include <regex>
#include <stdexcept>

#include "expressions.h"
#include "runtime.h"

namespace vexil::sim {
namespace {

const std::regex &reference_pattern() {
    // The groups are block, field and optional index: "det.z[2]" gives "det", "z" and "2". The
    // pattern is compiled once, on first use, and the language makes that initialisation
    // thread-safe.
    static const std::regex pattern(
        R"(\b([A-Za-z_][A-Za-z0-9_]*)\.(z|x|rpar|out[0-9]+|activations)(?:\[([0-9]+)\])?)");
    return pattern;
}

// The name under which an expression sees reference k.
std::string reference_variable(std::size_t k) { return "ref" + std::to_string(k) + "_"; }

// The final value that a result's reference reads.
double reference_value(const Runtime &rt, const ResultReference &ref) {
    const int i = rt.diagram.find_block(ref.block);
    if (i < 0) throw std::runtime_error("no block named '" + ref.block + "'");
    const RuntimeBlock &b = rt.blocks[i];
    // Tested before the index check because this field is a single count and needs no index.
    if (ref.field == "activations") return static_cast<double>(b.activations);
    if (!ref.indexed) throw std::runtime_error(ref.text + " needs an index [K]");
    const std::size_t k = ref.index;
    const double *data = nullptr;
    std::size_t size = 0;
    if (ref.field == "z") data = b.z.data(), size = b.z.size();
    else if (ref.field == "x") data = b.x, size = static_cast<std::size_t>(b.nx);
    else if (ref.field == "rpar") data = b.rpar.data(), size = b.rpar.size();
    else {
        // Ports are numbered from 1 in the text and from 0 in memory: "out2" reads b.out[1]. The
        // test for port < 1 keeps "out0" from wrapping round in port - 1.
        const std::size_t port = std::stoul(ref.field.substr(3));
        if (port < 1 || port > b.out.size()) throw std::runtime_error(ref.text + ": no such output port");
        data = b.out[port - 1].data(), size = b.out[port - 1].size();
    }
    // k is unsigned, so the upper bound is the only one to check.
    if (k >= size)
        throw std::runtime_error(ref.text + ": index " + std::to_string(k) + " beyond its " +
                                 std::to_string(size) + " entries");
    return data[k];
}

}  // namespace

std::vector<ResultReference> result_references(const Diagram &diagram) {
    std::vector<ResultReference> refs;
    for (const ResultDefinition &r : diagram.results) {
        std::string rest = r.expression;
        std::smatch m;
        // Each pass searches what follows the last match, so references are listed from left to
        // right, and one written twice gets two entries.
        while (std::regex_search(rest, m, reference_pattern())) {
            ResultReference ref;
            ref.result = r.name;
            ref.text = m[0];
            ref.block = m[1];
            ref.field = m[2];
            // A missing index is accepted here; reference_value() rejects it later for fields that
            // need one.
            ref.indexed = m[3].matched;
            if (ref.indexed) {
                // The pattern lets only digits through, so the conversion can fail only on a
                // number too large for unsigned long.
                try {
                    ref.index = std::stoul(m[3]);
                } catch (const std::exception &) {
                    throw DiagramError(diagram_message(diagram.file, "", "results." + r.name,
                                                       ref.text + ": index out of range"));
                }
            }
            refs.push_back(ref);
            rest = m.suffix().str();
        }
    }
    return refs;
}

Combination combination_of(const ResultReference &reference) {
    // A parameter is a setting, not a count: summed over four replicas, 0.5 would become 2.
    return reference.field == "rpar" ? Combination::first : Combination::sum;
}

void combine_into(ResultInputs &total, const ResultInputs &replica,
                  const std::vector<ResultReference> &references) {
    // t_end is left alone, so the total keeps the end time it started with.
    total.activations += replica.activations;
    // total must already hold a value for each reference; absorb() ensures this by starting from
    // replica 0's inputs.
    for (std::size_t k = 0; k < references.size() && k < replica.values.size(); ++k)
        if (combination_of(references[k]) == Combination::sum) total.values[k] += replica.values[k];
}

std::vector<std::pair<std::string, double>> evaluate_results(
    const Diagram &diagram, const std::vector<ResultReference> &references,
    const ResultInputs &inputs) {
    // Runs of a sweep finish on their own threads; the expression parser is
    // not promised to be safe there, and this is cheap next to a run.
    static std::mutex parser_mutex;
    std::lock_guard<std::mutex> lock(parser_mutex);
    Expressions expr;
    for (const auto &[name, value] : diagram.context) expr.set(name, value);
    expr.set("t_end", inputs.t_end);
    expr.set("activations", inputs.activations);
    for (std::size_t k = 0; k < inputs.values.size(); ++k)
        expr.set(reference_variable(k), inputs.values[k]);
    std::vector<std::pair<std::string, double>> results;
    std::size_t next = 0;  // references are numbered across all results
    for (const ResultDefinition &r : diagram.results) {
        std::string text;
        std::string rest = r.expression;
        std::smatch m;
        while (std::regex_search(rest, m, reference_pattern())) {
            // "det.z[0]/det.z[1]" as the first result becomes "ref0_/ref1_"; the next result goes
            // on from ref2_.
            text += m.prefix().str() + reference_variable(next++);
            rest = m.suffix().str();
        }
        text += rest;
        try {
            const double v = expr.evaluate(text);
            // Each result becomes a variable for those after it, so the order of definitions
            // matters.
            expr.set(r.name, v);
            results.emplace_back(r.name, v);
        } catch (const std::exception &e) {
            throw DiagramError(diagram_message(diagram.file, "", "results." + r.name, e.what()));
        }
    }
    (void)references;
    return results;
}

void evaluate_run_results(Runtime &rt) {
    const std::vector<ResultReference> refs = result_references(rt.diagram);
    ResultInputs &inputs = rt.summary.result_inputs;
    // The final time and activation count are copied as they stand, so this must run after the
    // simulation has ended.
    inputs.t_end = rt.t;
    inputs.activations = static_cast<double>(rt.summary.activations);
    inputs.values.clear();
    for (const ResultReference &ref : refs) {
        try {
            inputs.values.push_back(reference_value(rt, ref));
        } catch (const std::exception &e) {
            // One unreadable reference fails the run, and no result is evaluated: a gap in the
            // values would shift the later ones onto the wrong variables.
            rt.fail(diagram_message(rt.diagram.file, "", "results." + ref.result, e.what()));
            return;
        }
    }
    try {
        rt.summary.results = evaluate_results(rt.diagram, refs, inputs);
    } catch (const DiagramError &e) {
        rt.fail(e.what());
    }
}

}  // namespace vexil::sim
