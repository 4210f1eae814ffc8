// A finished run's analyses (run_analyses.h): the probes' records read from
// the runtime, each analysis computed from its record.
#include "run_analyses.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis_results.h"
#include "host_kinds.h"

namespace vexil::sim {
namespace {

AnalysisRecord record_of(const Runtime &rt, const AnalysisDefinition &a) {
    const RuntimeBlock &probe = rt.blocks[static_cast<std::size_t>(a.probe)];
    const std::vector<double> *rows = probe_record(probe);
    std::size_t width = 1;
    for (int s : probe.insz) width += static_cast<std::size_t>(s);
    for (int c : a.signal)
        if (static_cast<std::size_t>(c) + 1 >= width)
            throw std::invalid_argument("the probe '" + probe.def.name + "' has " + std::to_string(width - 1) +
                                        " column(s), not " + std::to_string(c + 1));
    AnalysisRecord r;
    r.columns.resize(a.signal.size());
    if (!rows) return r;
    for (std::size_t at = 0; at + width <= rows->size(); at += width) {
        if ((*rows)[at] < a.from) continue;
        r.time.push_back((*rows)[at]);
        for (std::size_t c = 0; c < a.signal.size(); ++c)
            r.columns[c].push_back((*rows)[at + 1 + static_cast<std::size_t>(a.signal[c])]);
    }
    return r;
}

// The record of whole input ports: each row's entries of a port one after
// the other (a frame of samples), the dates spread evenly over each row's
// period.
AnalysisRecord port_record_of(const Runtime &rt, const AnalysisDefinition &a) {
    const RuntimeBlock &probe = rt.blocks[static_cast<std::size_t>(a.probe)];
    const std::vector<double> *rows = probe_record(probe);
    std::vector<std::size_t> offset{1};
    for (int s : probe.insz) offset.push_back(offset.back() + static_cast<std::size_t>(s));
    const std::size_t width = offset.back();
    std::size_t size = 0;
    for (int p : a.signal) {
        if (static_cast<std::size_t>(p) >= probe.insz.size())
            throw std::invalid_argument("the probe '" + probe.def.name + "' has " +
                                        std::to_string(probe.insz.size()) + " input(s), not " + std::to_string(p + 1));
        const auto n = static_cast<std::size_t>(probe.insz[static_cast<std::size_t>(p)]);
        if (size != 0 && n != size) throw std::invalid_argument("the input ports read differ in size");
        size = n;
    }
    AnalysisRecord r;
    r.columns.resize(a.signal.size());
    if (!rows || size == 0) return r;
    std::vector<double> dates;
    for (std::size_t at = 0; at + width <= rows->size(); at += width) {
        if ((*rows)[at] < a.from) continue;
        dates.push_back((*rows)[at]);
        for (std::size_t c = 0; c < a.signal.size(); ++c) {
            const double *first = rows->data() + at + offset[static_cast<std::size_t>(a.signal[c])];
            r.columns[c].insert(r.columns[c].end(), first, first + size);
        }
    }
    const double period = dates.size() > 1 ? (dates.back() - dates.front()) / static_cast<double>(dates.size() - 1) : 1.0;
    for (double t : dates)
        for (std::size_t k = 0; k < size; ++k) r.time.push_back(t + period * static_cast<double>(k) / static_cast<double>(size));
    return r;
}

// The picture's two files in the output folder, with the run's suffix.
PictureFiles picture_files(const Runtime &rt, const std::string &picture) {
    namespace fs = std::filesystem;
    const fs::path name(picture);
    const fs::path base = fs::path(rt.options.output_directory) / name.parent_path() /
                          (name.stem().string() + rt.options.probe_suffix);
    return {base.string() + ".png", base.string() + ".svg"};
}

}  // namespace

void run_analyses(Runtime &rt) {
    for (const AnalysisDefinition &a : rt.diagram.analyses) {
        AnalysisOutcome outcome;
        outcome.name = a.name;
        try {
            const AnalysisRecord record = a.whole_inputs ? port_record_of(rt, a) : record_of(rt, a);
            // Only the plain run of a point draws (as only it draws scopes).
            const bool draws = !a.picture.empty() && rt.options.stream.replica == 0;
            const PictureFiles picture = draws ? picture_files(rt, a.picture) : PictureFiles{};
            outcome.outputs = compute_analysis(a, record, picture);
            if (draws) rt.summary.pictures.push_back(picture.png);
        } catch (const std::invalid_argument &e) {
            rt.fail(diagram_message(rt.diagram.file, "", "analyses." + a.name, e.what()));
            return;
        } catch (const std::runtime_error &e) {
            rt.fail(diagram_message(rt.diagram.file, "", "analyses." + a.name, e.what()));
            return;
        }
        rt.summary.analyses.push_back(std::move(outcome));
    }
}

}  // namespace vexil::sim
