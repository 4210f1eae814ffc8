// The simulator as a library: a diagram's text checked, run or swept by the
// same engine, with the same settings, as vexil-sim, so that the numbers are
// the program's.  The Python class vexil.Diagram builds the text.
#include <pybind11/stl.h>

#include "bindings.h"
#include "block_docs.h"
#include "diagram.h"
#include "diagram_reader.h"
#include "engine.h"
#include "fresh_thread.h"
#include "intervals.h"
#include "library.h"
#include "mpi_jobs.h"
#include "sweep.h"
#include "vexil_common/output_file.h"

namespace vexil::python {
namespace {

using namespace py::literals;
using namespace vexil::sim;

std::vector<Setting> settings_of(const std::vector<std::string> &texts) {
    std::vector<Setting> settings;
    try {
        for (const std::string &t : texts) settings.push_back(parse_setting(t));
    } catch (const std::invalid_argument &e) {
        throw DiagramError(e.what());
    }
    return settings;
}

RunOptions run_options(const std::string &out, const std::vector<std::string> &libraries, bool pictures) {
    RunOptions o;
    o.libraries = libraries;
    o.output_directory = out.empty() ? "." : out;
    if (pictures) o.graphics_directory = out;
    return o;
}

py::dict summary_dict(const RunSummary &s, int replicas) {
    py::dict d;
    d["ok"] = s.ok;
    d["error"] = s.error;
    d["final_time"] = s.final_time;
    d["activations"] = s.activations;
    d["events"] = s.events;
    d["block_calls"] = s.block_calls;
    py::dict blocks;
    for (const BlockState &b : s.reported)
        blocks[py::str(b.name)] = py::dict("activations"_a = b.activations, "z"_a = b.z, "x"_a = b.x);
    d["blocks"] = blocks;
    py::dict results;
    for (const auto &[name, value] : s.results) results[py::str(name)] = value;
    d["results"] = results;
    py::dict analyses;
    for (const AnalysisOutcome &a : s.analyses) {
        py::dict outputs;
        for (const auto &[name, value] : a.outputs) outputs[py::str(name)] = value;
        analyses[py::str(a.name)] = outputs;
    }
    d["analyses"] = analyses;
    d["probes"] = s.probe_files;
    d["pictures"] = s.pictures;
    d["warnings"] = s.warnings;
    d["replicas"] = replicas;
    return d;
}

Diagram evaluated(const DiagramSource &source, const std::vector<std::string> &settings,
                  const std::vector<std::string> &report) {
    Diagram diagram = evaluate(source, settings_of(settings));
    for (const std::string &block : report) {
        if (diagram.find_block(block) < 0)
            throw DiagramError(diagram.file + ": report " + block + ": no block of that name");
        diagram.report.push_back(block);
    }
    return diagram;
}

std::vector<std::string> check(const std::string &text, const std::string &name,
                               const std::vector<std::string> &settings, const std::vector<std::string> &libraries) {
    block_library();
    py::gil_scoped_release free;
    const Diagram diagram = evaluated(diagram_from_text(text, name), settings, {});
    Simulation sim(diagram, run_options("", libraries, false));
    return sim.data_order();
}

// A folder the caller named (pictures: a folder of their own) is held for
// the run, as vexil-sim holds its --out folder, so that two runs into one
// folder never mix their files; a temporary one is the run's alone.
void hold_output_folder(const std::string &out, bool named, vexil::FolderLock &lock) {
    if (!named) return;
    if (std::string error = vexil::prepare_output_folder(out); !error.empty()) throw std::runtime_error(error);
    if (std::string error = lock.acquire(out, ".vexil-sim.lock"); !error.empty()) throw std::runtime_error(error);
}

// What vexil-sim makes of a diagram's "rates": their exact intervals at
// the confidence, as results beside each rate.
SweepControl interval_control(const DiagramSource &source, const Diagram &diagram, double confidence) {
    if (!(confidence > 0.0 && confidence < 1.0))
        throw py::value_error("confidence: expected a level between 0 and 1");
    SweepControl control;
    control.rates = rate_specs(source, diagram);
    control.confidence = confidence;
    return control;
}

// As `vexil-sim run`: one plain run on a fresh thread, or replicas.
py::dict run(const std::string &text, const std::string &name, const std::vector<std::string> &settings,
             const std::vector<std::string> &report, const std::string &out, bool pictures, int replicas,
             const std::string &until, int threads, double confidence, const std::vector<std::string> &libraries) {
    block_library();
    RunOutcome outcome;
    {
        py::gil_scoped_release free;
        const DiagramSource source = diagram_from_text(text, name);
        const Diagram diagram = evaluated(source, settings, report);
        const SweepControl control = interval_control(source, diagram, confidence);
        vexil::FolderLock lock;
        hold_output_folder(out, pictures, lock);
        outcome = run_diagram(diagram, ReplicaSettings{replicas, until}, control, threads,
                              run_options(out, libraries, pictures));
    }
    return summary_dict(outcome.summary, outcome.replicas);
}

// As `vexil-sim sweep`: one row per value, each a summary.
py::list sweep(const std::string &text, const std::string &name, const std::vector<std::string> &settings,
               const std::string &variable, const std::vector<double> &values, const std::string &out,
               bool pictures, int replicas, const std::string &until, const std::string &stop_sweep, int threads,
               double confidence, const std::vector<std::string> &libraries) {
    block_library();
    std::vector<SweepRow> rows;
    {
        py::gil_scoped_release free;
        const DiagramSource source = diagram_from_text(text, name);
        check_swept_variable(source, variable);
        SweepOptions o;
        o.variable = variable;
        o.values = values;
        o.threads = threads;
        o.replicas = ReplicaSettings{replicas, until};
        o.settings = settings_of(settings);
        o.run = run_options(out, libraries, pictures);
        o.control = interval_control(source, evaluate(source, o.settings), confidence);
        o.control.stop_sweep = stop_sweep;
        vexil::FolderLock lock;
        hold_output_folder(out, pictures, lock);
        rows = run_sweep(source, o);
    }
    py::list table;
    for (const SweepRow &r : rows) {
        py::dict row = summary_dict(r.summary, r.replicas);
        row["value"] = r.value;
        table.append(row);
    }
    return table;
}

}  // namespace

void add_diagrams(py::module_ &m) {
    py::module_ builtins = py::module_::import("builtins");
    static py::exception<DiagramError> diagram_error(m, "DiagramError", PyExc_ValueError);
    static py::exception<WorkItemError> run_error(m, "RunError", PyExc_RuntimeError);
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const DiagramError &e) {
            diagram_error(e.what());
        } catch (const CatalogueError &e) {
            diagram_error(e.what());
        } catch (const WorkItemError &e) {
            run_error(e.what());
        }
    });
    m.def("describe", [](const std::string &name) { return block_description(palette(), name); },
          "describe(name) -> str\nA block's parameters (name, slot, meaning, unit, default, domain), ports,\n"
          "events and states, and an example, as vexil-sim describe prints them.",
          "name"_a);
    m.def("blocks", [](const std::string &family) { return palette_listing(palette(), family); },
          "blocks(family='') -> str\nThe palette (or one family of it: frame, modulation, sources, dsp, pll,\n"
          "scopes), a line for each export, as vexil-sim blocks prints it.",
          "family"_a = "");
    m.def("_check", &check, "text"_a, "name"_a, "settings"_a, "libraries"_a);
    m.def("_run", &run, "text"_a, "name"_a, "settings"_a, "report"_a, "out"_a, "pictures"_a, "replicas"_a,
          "until"_a, "threads"_a, "confidence"_a, "libraries"_a);
    m.def("_sweep", &sweep, "text"_a, "name"_a, "settings"_a, "variable"_a, "values"_a, "out"_a, "pictures"_a,
          "replicas"_a, "until"_a, "stop_sweep"_a, "threads"_a, "confidence"_a, "libraries"_a);
    m.def("_parse_values", [](const std::string &text) {
        try {
            return parse_values(text);
        } catch (const std::invalid_argument &e) {
            throw DiagramError(e.what());
        }
    }, "text"_a);
}

}  // namespace vexil::python
