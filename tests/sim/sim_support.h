// Helpers for the simulator's tests: diagrams from JSON text, runs with the
// recording blocks loaded, and the calls those blocks saw.
#ifndef VEXIL_TEST_SIM_SUPPORT_H
#define VEXIL_TEST_SIM_SUPPORT_H

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "diagram.h"
#include "diagram_reader.h"
#include "engine.h"
#include "fake_blocks.h"
#include "fresh_thread.h"
#include "libraries.h"
#include "sweep.h"

namespace vexil::sim::test {

// The JSON text is parsed first and the settings go in at evaluation, so one text can serve runs
// with different settings.
inline Diagram diagram_of(const std::string &json, const std::vector<Setting> &settings = {}) {
    return evaluate(diagram_from_text(json, "test.json"), settings);
}

inline RunOptions fake_options() {
    RunOptions o;
    o.libraries = {VEXIL_SIM_FAKE_BLOCKS};
    o.output_directory = ::testing::TempDir();
    return o;
}

// Options passed by a test replace the whole default set, so such a test has to name the fake
// library itself if its diagram uses the recording blocks, and its own output directory.
inline RunSummary run_json(const std::string &json, RunOptions options = fake_options()) {
    return run_on_fresh_thread(diagram_of(json), options);
}

template <class F>
F fake_symbol(const char *name) {
    // The name must be exported by the library and F must match its type: dlsym gives null for an
    // unknown name and the cast checks nothing.
    return reinterpret_cast<F>(dlsym(open_library(VEXIL_SIM_FAKE_BLOCKS), name));
}

inline void clear_calls() { fake_symbol<FakeCallsClearFn>("fake_calls_clear")(); }

// The calls come back in index order, which the tests on block order rely on.
inline std::vector<FakeCall> recorded_calls() {
    std::vector<FakeCall> calls;
    const int n = fake_symbol<FakeCallCountFn>("fake_call_count")();
    for (int i = 0; i < n; ++i) calls.push_back(fake_symbol<FakeCallFn>("fake_call")(i));
    return calls;
}

// The calls of one block (by its ipar[0]) with the given job.
inline std::vector<FakeCall> calls_of(int id, int flag) {
    std::vector<FakeCall> out;
    for (const FakeCall &c : recorded_calls())
        if (c.id == id && c.flag == flag) out.push_back(c);
    return out;
}

inline std::vector<double> times_of(int id, int flag) {
    std::vector<double> t;
    for (const FakeCall &c : calls_of(id, flag)) t.push_back(c.t);
    return t;
}

// The rows of a probe's CSV file, header skipped.
inline std::vector<std::vector<double>> read_csv(const std::string &path) {
    std::ifstream in(path);
    std::string line;
    // The first line is dropped unread. A file that cannot be opened gives no rows, and a cell
    // that is not a number makes stod throw.
    std::getline(in, line);
    std::vector<std::vector<double>> rows;
    while (std::getline(in, line)) {
        std::vector<double> row;
        std::stringstream s(line);
        std::string cell;
        while (std::getline(s, cell, ',')) row.push_back(std::stod(cell));
        rows.push_back(row);
    }
    return rows;
}

// A missing name fails the test but does not stop it; the 0.0 only lets the caller go on.
inline double result(const RunSummary &s, const std::string &name) {
    for (const auto &[n, v] : s.results)
        if (n == name) return v;
    ADD_FAILURE() << "no result " << name;
    return 0.0;
}

}  // namespace vexil::sim::test

#endif
