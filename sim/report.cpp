#include "report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <sstream>

#include <vexil_common/output_file.h>

namespace vexil::sim {
namespace {

// Counts in full, other values with six significant digits.
std::string number_text(double v) {
    char text[32];
    // Below 1e15 a double holds whole numbers exactly and the text fits the buffer. 200 gives
    // "200" and 0.00123456789 gives "0.00123457"; NaN and infinity fail the test and take the
    // second form.
    if (std::fabs(v) < 1e15 && v == std::floor(v)) std::snprintf(text, sizeof text, "%.0f", v);
    else std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

std::string values_text(const std::vector<double> &v) {
    constexpr std::size_t kShown = 8;  // long states are cut, not flooded
    std::string text = "[";
    for (std::size_t i = 0; i < v.size() && i < kShown; ++i)
        text += (i ? ", " : "") + number_text(v[i]);
    // Ten entries print as the first eight followed by ", ... (10 values)".
    if (v.size() > kShown) text += ", ... (" + std::to_string(v.size()) + " values)";
    return text + "]";
}

// The shortest decimal that reads back as the same double: a swept 0.1 is
// "0.1", not "0.10000000000000001".
std::string shortest_text(double v) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, v);
    return std::string(text, end.ptr);
}

// Result names of the first successful row (every row has the same ones).
std::vector<std::string> result_names(const std::vector<SweepRow> &rows) {
    for (const SweepRow &r : rows)
        if (r.summary.ok) {
            std::vector<std::string> names;
            for (const auto &[name, value] : r.summary.results) names.push_back(name);
            return names;
        }
    // With no successful row there are no names, and the sweep is written without result columns.
    return {};
}

bool any_replicated(const std::vector<SweepRow> &rows) {
    for (const SweepRow &r : rows)
        if (r.replicas != 1) return true;
    return false;
}

}  // namespace

void print_summary(std::ostream &out, const Diagram &diagram, const RunSummary &s) {
    out << diagram.file << ": " << (s.ok ? "finished" : "stopped") << " at t = "
        << number_text(s.final_time) << "\n";
    out << "  activations: " << s.activations << ", events: " << s.events
        << ", block calls: " << s.block_calls << "\n";
    out << "  block errors: " << (s.ok ? "none" : s.error) << "\n";
    for (const BlockState &b : s.reported) {
        out << "  " << b.name << ": " << b.activations << " activations";
        if (!b.z.empty()) out << ", z = " << values_text(b.z);
        if (!b.x.empty()) out << ", x = " << values_text(b.x);
        out << "\n";
    }
    for (const auto &[name, value] : s.results) out << "  " << name << " = " << number_text(value) << "\n";
    for (const std::string &f : s.probe_files) out << "  probe: " << f << "\n";
    for (const std::string &f : s.pictures) out << "  picture: " << f << "\n";
    for (const std::string &w : s.warnings) out << "  warning: " << w << "\n";
}

nlohmann::ordered_json summary_json(const Diagram &diagram, const RunSummary &s) {
    nlohmann::ordered_json j;
    j["diagram"] = diagram.file;
    j["ok"] = s.ok;
    if (!s.ok) j["error"] = s.error;
    j["final_time"] = s.final_time;
    j["activations"] = s.activations;
    j["events"] = s.events;
    j["block_calls"] = s.block_calls;
    nlohmann::ordered_json blocks = nlohmann::ordered_json::object();
    for (const BlockState &b : s.reported)
        blocks[b.name] = {{"activations", b.activations}, {"z", b.z}, {"x", b.x}};
    j["blocks"] = blocks;
    nlohmann::ordered_json results = nlohmann::ordered_json::object();
    for (const auto &[name, value] : s.results) results[name] = value;
    j["results"] = results;
    if (!s.analyses.empty()) {
        // Every output of every analysis, whether or not a result reads it.
        nlohmann::ordered_json analyses = nlohmann::ordered_json::object();
        for (const AnalysisOutcome &a : s.analyses) {
            nlohmann::ordered_json outputs = nlohmann::ordered_json::object();
            for (const auto &[name, value] : a.outputs) outputs[name] = value;
            analyses[a.name] = outputs;
        }
        j["analyses"] = analyses;
    }
    j["probes"] = s.probe_files;
    j["pictures"] = s.pictures;
    if (!s.warnings.empty()) j["warnings"] = s.warnings;
    return j;
}

namespace {

// A column is as wide as its widest cell plus two spaces of gap, and at
// least kMinWidth, so a long result name never runs into its neighbour.
constexpr std::size_t kMinWidth = 14;

std::size_t column_width(std::size_t widest) { return std::max(kMinWidth, widest + 2); }

}  // namespace

void print_sweep_table(std::ostream &out, const std::string &variable,
                       const std::vector<SweepRow> &rows, const std::string &partial) {
    if (!partial.empty()) out << partial << "\n";
    const std::vector<std::string> names = result_names(rows);
    const bool replicas = any_replicated(rows);
    std::size_t first = variable.size(), count = std::string("replicas").size();
    std::vector<std::size_t> widths;
    for (const std::string &n : names) widths.push_back(n.size());
    for (const SweepRow &r : rows) {
        first = std::max(first, number_text(r.value).size());
        count = std::max(count, std::to_string(r.replicas).size());
        if (!r.summary.ok) continue;
        std::size_t k = 0;
        for (const auto &entry : r.summary.results) {
            if (k == widths.size()) widths.push_back(0);
            widths[k] = std::max(widths[k], number_text(entry.second).size());
            ++k;
        }
    }
    const auto cell = [&out](std::size_t widest, const std::string &text) {
        out << std::setw(static_cast<int>(column_width(widest))) << text;
    };
    cell(first, variable);
    if (replicas) cell(count, "replicas");
    for (std::size_t k = 0; k < names.size(); ++k) cell(widths[k], names[k]);
    out << "\n";
    for (const SweepRow &r : rows) {
        cell(first, number_text(r.value));
        if (replicas) cell(count, std::to_string(r.replicas));
        if (!r.summary.ok) {
            out << "  stopped: " << r.summary.error << "\n";
            continue;
        }
        std::size_t k = 0;
        for (const auto &entry : r.summary.results) cell(widths[k++], number_text(entry.second));
        out << "\n";
    }
}

void write_sweep_csv(const std::string &path, const std::string &variable,
                     const std::vector<SweepRow> &rows, const std::string &partial) {
    std::ostringstream out;
    if (!partial.empty()) out << "# " << partial << "\n";
    const std::vector<std::string> names = result_names(rows);
    const bool replicas = any_replicated(rows);
    out << variable;
    if (replicas) out << ",replicas";
    for (const std::string &n : names) out << "," << n;
    out << ",activations,error\n";
    out.precision(17);
    for (const SweepRow &r : rows) {
        out << shortest_text(r.value);
        if (replicas) out << "," << r.replicas;
        if (r.summary.ok)
            for (const auto &[name, value] : r.summary.results) out << "," << value;
        else
            for (std::size_t k = 0; k < names.size(); ++k) out << ",";
        std::string error = r.summary.error;
        for (char &c : error)
            if (c == '"') c = '\'';
        out << "," << r.summary.activations << ",\"" << error << "\"\n";
    }
    if (const std::string error = write_whole_file(path, out.str()); !error.empty())
        throw std::runtime_error(error);
}

}  // namespace vexil::sim
