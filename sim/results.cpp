#include "results.h"

#include <cctype>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "analysis_results.h"
#include "expressions.h"

namespace vexil::sim {
namespace {

bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The digits from `at` on; their end.
std::size_t digits_end(const std::string &text, std::size_t at) {
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
    return at;
}

// The field after "BLOCK." at `at` (z, x, rpar, outP, activations); its end,
// or `at` when none is there.
std::size_t field_end(const std::string &text, std::size_t at) {
    for (const char *field : {"z", "x", "rpar"})
        if (text.compare(at, std::strlen(field), field) == 0) return at + std::strlen(field);
    if (text.compare(at, 3, "out") == 0) {
        const std::size_t end = digits_end(text, at + 3);
        if (end > at + 3) return end;
    }
    if (text.compare(at, 11, "activations") == 0) return at + 11;
    return at;
}

// A reference as it stands in a result's text: where, and what it reads.
struct ReferenceSpan {
    std::size_t begin = 0, end = 0;
    ResultReference reference;
};

// "BLOCK.FIELD" or "BLOCK.FIELD[K]" wherever a word starts with a letter or
// _, and "ANALYSIS.OUTPUT" for the diagram's analyses, in one pass without
// backtracking, so that text of any length is scanned in linear time and
// constant stack.
std::vector<ReferenceSpan> reference_spans(const std::string &text, const Diagram &diagram) {
    std::vector<ReferenceSpan> spans;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!word_char(text[i])) {
            ++i;
            continue;
        }
        std::size_t word = i;
        while (word < text.size() && word_char(text[word])) ++word;
        const bool identifier = !std::isdigit(static_cast<unsigned char>(text[i]));
        if (!identifier || word >= text.size() || text[word] != '.') {
            i = word;
            continue;
        }
        const std::size_t field = word + 1;
        if (const AnalysisDefinition *a = find_analysis(diagram, text.substr(i, word - i))) {
            // Whatever word follows is its output; check_results says
            // whether the analysis gives one of that name.
            std::size_t after = field;
            while (after < text.size() && word_char(text[after])) ++after;
            ReferenceSpan span;
            span.begin = i;
            span.end = after;
            span.reference.block = a->name;
            span.reference.field = text.substr(field, after - field);
            span.reference.text = text.substr(i, after - i);
            span.reference.analysis = true;
            for (const AnalysisOutput &o : *analysis_outputs(a->kind))
                if (span.reference.field == o.name) span.reference.count = o.count;
            spans.push_back(std::move(span));
            i = after;
            continue;
        }
        const std::size_t after_field = field_end(text, field);
        if (after_field == field) {
            i = word;
            continue;
        }
        ReferenceSpan span;
        span.begin = i;
        span.end = after_field;
        span.reference.block = text.substr(i, word - i);
        span.reference.field = text.substr(field, after_field - field);
        if (after_field < text.size() && text[after_field] == '[') {
            const std::size_t close = digits_end(text, after_field + 1);
            if (close > after_field + 1 && close < text.size() && text[close] == ']') {
                span.reference.indexed = true;
                span.end = close + 1;
            }
        }
        span.reference.text = text.substr(span.begin, span.end - span.begin);
        spans.push_back(std::move(span));
        i = spans.back().end;
    }
    return spans;
}

// The name under which an expression sees reference k.
std::string reference_variable(std::size_t k) { return "ref" + std::to_string(k) + "_"; }

// A result's text with each reference replaced by the variable that holds
// its value, numbered on from `next`.
std::string with_reference_variables(const std::string &expression, const Diagram &diagram, std::size_t &next) {
    std::string text;
    std::size_t from = 0;
    for (const ReferenceSpan &span : reference_spans(expression, diagram)) {
        text += expression.substr(from, span.begin - from) + reference_variable(next++);
        from = span.end;
    }
    return text + expression.substr(from);
}

}  // namespace

std::vector<ResultReference> result_references(const Diagram &diagram) {
    std::vector<ResultReference> refs;
    for (const ResultDefinition &r : diagram.results)
        for (ReferenceSpan &span : reference_spans(r.expression, diagram)) {
            ResultReference &ref = span.reference;
            ref.result = r.name;
            if (ref.indexed) {
                const std::string index = ref.text.substr(ref.text.find('[') + 1);  // "K]"
                if (index.size() > 19)
                    throw DiagramError(diagram_message(diagram.file, "", "results." + r.name,
                                                       ref.text + ": index out of range"));
                ref.index = std::stoul(index);
            }
            refs.push_back(std::move(ref));
        }
    return refs;
}

namespace {

// The names a result may read, for the message that lists them.
std::string readable_names(const Diagram &diagram, const std::vector<std::string> &earlier) {
    std::string names;
    for (const auto &[name, value] : diagram.context) names += (names.empty() ? "" : ", ") + name;
    for (const std::string &name : earlier) names += (names.empty() ? "" : ", ") + name;
    return names + (names.empty() ? "" : ", ") +
           "t_end, activations, and BLOCK.z[K], BLOCK.x[K], BLOCK.rpar[K], BLOCK.outP[K], BLOCK.activations" +
           (diagram.analyses.empty() ? "" : ", ANALYSIS.OUTPUT");
}

// What a reference reads exists in the diagram as written: the block, the
// field, the entry.  "" or why not.
std::string reference_problem(const Diagram &diagram, const ResultReference &ref) {
    if (ref.analysis) {
        const AnalysisDefinition &a = *find_analysis(diagram, ref.block);
        std::string known;
        bool found = false;
        for (const AnalysisOutput &o : *analysis_outputs(a.kind)) {
            found = found || ref.field == o.name;
            known += (known.empty() ? "" : ", ") + std::string(o.name);
        }
        return found ? "" : ref.text + ": the " + a.kind + " analysis '" + a.name + "' gives " + known;
    }
    const int i = diagram.find_block(ref.block);
    if (i < 0) {
        std::string blocks;
        for (const BlockDefinition &b : diagram.blocks) blocks += (blocks.empty() ? "" : ", ") + b.name;
        return ref.text + ": no block named '" + ref.block + "' (" + blocks + ")";
    }
    if (ref.field == "activations") return "";
    if (!ref.indexed) return ref.text + " needs an index [K]";
    const BlockDefinition &b = diagram.blocks[i];
    std::size_t size = 0;
    if (ref.field == "z") size = b.z.size();
    else if (ref.field == "x") size = b.x.size();
    else if (ref.field == "rpar") size = b.rpar.size();
    else {
        const std::string port = ref.field.substr(3);
        if (port.size() > 9 || std::stoul(port) < 1 || std::stoul(port) > b.out_sizes.size())
            return ref.text + ": no output port " + port + " ('" + b.name + "' has " +
                   std::to_string(b.out_sizes.size()) + ")";
        size = static_cast<std::size_t>(b.out_sizes[std::stoul(port) - 1]);
        if (size == 0) return "";  // sized by its link when the run is set up
    }
    if (ref.index >= size)
        return ref.text + ": index " + std::to_string(ref.index) + " beyond its " + std::to_string(size) +
               " entries";
    return "";
}

}  // namespace

void check_results(const Diagram &diagram) {
    const std::vector<ResultReference> refs = result_references(diagram);
    for (const ResultReference &ref : refs)
        if (const std::string problem = reference_problem(diagram, ref); !problem.empty())
            throw DiagramError(diagram_message(diagram.file, "", "results." + ref.result, problem));
    Expressions expr;
    for (const auto &[name, value] : diagram.context) expr.set(name, value);
    expr.set("t_end", 1.0);
    expr.set("activations", 1.0);
    for (std::size_t k = 0; k < refs.size(); ++k) expr.set(reference_variable(k), 1.0);
    std::vector<std::string> earlier;
    std::size_t next = 0;
    for (const ResultDefinition &r : diagram.results) {
        const std::string text = with_reference_variables(r.expression, diagram, next);
        const auto fail = [&](const std::string &why) {
            throw DiagramError(diagram_message(diagram.file, "", "results." + r.name, why));
        };
        if (const std::string name = unknown_name(text, expr); !name.empty())
            fail("unknown name '" + name + "' (it may read " + readable_names(diagram, earlier) + ")" +
                 did_you_mean(name, expr.names()));
        try {
            expr.set(r.name, expr.evaluate(text));
        } catch (const std::exception &e) {
            fail(e.what());
        }
        earlier.push_back(r.name);
    }
}

Combination combination_of(const ResultReference &reference) {
    if (reference.analysis) return reference.count ? Combination::sum : Combination::mean;
    return reference.field == "rpar" ? Combination::first : Combination::sum;
}

void combine_into(ResultInputs &total, const ResultInputs &replica,
                  const std::vector<ResultReference> &references) {
    total.activations += replica.activations;
    // A mean is kept as the running mean over the runs combined so far.
    const double runs = total.runs + replica.runs;
    for (std::size_t k = 0; k < references.size() && k < replica.values.size(); ++k) {
        const Combination c = combination_of(references[k]);
        if (c == Combination::sum) total.values[k] += replica.values[k];
        else if (c == Combination::mean)
            total.values[k] = (total.values[k] * total.runs + replica.values[k] * replica.runs) / runs;
    }
    total.runs = runs;
}

std::vector<std::pair<std::string, double>> evaluate_results(
    const Diagram &diagram, const std::vector<ResultReference> &references,
    const ResultInputs &inputs, std::vector<std::string> *warnings) {
    // Runs of a sweep finish on their own threads, each with a parser of
    // its own: parsers share nothing that changes (muParser's statics are
    // constants), so no lock makes every run's end wait for the others'.
    Expressions expr;
    for (const auto &[name, value] : diagram.context) expr.set(name, value);
    expr.set("t_end", inputs.t_end);
    expr.set("activations", inputs.activations);
    for (std::size_t k = 0; k < inputs.values.size(); ++k)
        expr.set(reference_variable(k), inputs.values[k]);
    std::vector<std::pair<std::string, double>> results;
    std::size_t next = 0;  // references are numbered across all results
    for (const ResultDefinition &r : diagram.results) {
        const std::string text = with_reference_variables(r.expression, diagram, next);
        try {
            const double v = expr.evaluate(text);
            expr.set(r.name, v);
            results.emplace_back(r.name, v);
        } catch (const std::exception &e) {
            // This result's cell is marked; the others keep their values.
            constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();
            expr.set(r.name, kUnknown);
            results.emplace_back(r.name, kUnknown);
            if (warnings) warnings->push_back(diagram_message(diagram.file, "", "results." + r.name, e.what()));
        }
    }
    (void)references;
    return results;
}

}  // namespace vexil::sim
