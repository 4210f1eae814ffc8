#include "results.h"

#include <mutex>
#include <regex>
#include <stdexcept>

#include "expressions.h"

namespace vexil::sim {
namespace {

const std::regex &reference_pattern() {
    static const std::regex pattern(
        R"(\b([A-Za-z_][A-Za-z0-9_]*)\.(z|x|rpar|out[0-9]+|activations)(?:\[([0-9]+)\])?)");
    return pattern;
}

// The name under which an expression sees reference k.
std::string reference_variable(std::size_t k) { return "ref" + std::to_string(k) + "_"; }

}  // namespace

std::vector<ResultReference> result_references(const Diagram &diagram) {
    std::vector<ResultReference> refs;
    for (const ResultDefinition &r : diagram.results) {
        std::string rest = r.expression;
        std::smatch m;
        while (std::regex_search(rest, m, reference_pattern())) {
            ResultReference ref;
            ref.result = r.name;
            ref.text = m[0];
            ref.block = m[1];
            ref.field = m[2];
            ref.indexed = m[3].matched;
            if (ref.indexed) {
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
    return reference.field == "rpar" ? Combination::first : Combination::sum;
}

void combine_into(ResultInputs &total, const ResultInputs &replica,
                  const std::vector<ResultReference> &references) {
    total.activations += replica.activations;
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
            text += m.prefix().str() + reference_variable(next++);
            rest = m.suffix().str();
        }
        text += rest;
        try {
            const double v = expr.evaluate(text);
            expr.set(r.name, v);
            results.emplace_back(r.name, v);
        } catch (const std::exception &e) {
            throw DiagramError(diagram_message(diagram.file, "", "results." + r.name, e.what()));
        }
    }
    (void)references;
    return results;
}

}  // namespace vexil::sim
