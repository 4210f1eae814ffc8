// Traces in both engines: one Scilab 6.1 process (scilab-cli, headless) runs
// tests/scilab/traces.sce, which rebuilds diagrams of tests/scilab/diagrams/
// from the palette's interface functions and records signals with TOWS_c;
// each twin runs in vexil-sim's engine here with a probe in each recorder's
// place, and the two traces must hold the same dates and the same values,
// row by row, to the last bit (the diagrams have no continuous states, so
// both engines do the same arithmetic).  Without scilab-cli the tests are
// skipped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "diagram.h"
#include "diagram_reader.h"
#include "engine.h"
#include "fresh_thread.h"

namespace vexil::sim::test {
namespace {

namespace fs = std::filesystem;

using Trace = std::vector<std::pair<double, double>>;  // (date, value) rows

std::string file_text(const fs::path &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What the Scilab side recorded: its traces by name.
class ScilabTraces {
public:
    static const ScilabTraces &get() {
        static const ScilabTraces run;
        return run;
    }
    const std::string &why() const { return why_; }
    const fs::path &dir() const { return dir_; }
    Trace trace(const std::string &name) const {
        auto it = traces_.find(name);
        return it == traces_.end() ? Trace() : it->second;
    }

private:
    ScilabTraces() {
        if (std::system("command -v scilab-cli > /dev/null 2>&1") != 0) {
            why_ = "scilab-cli is not installed (scripts/setup installs it)";
            return;
        }
        dir_ = fs::path(::testing::TempDir()) / ("scilab_traces_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const fs::path results = dir_ / "traces.txt", log = dir_ / "scilab.log";
        // The bound is for a Scilab that stops answering; the run takes seconds.
        const std::string command = "cd '" + dir_.string() + "' && TMPDIR='" + dir_.string() +
                                    "' VEXIL_LOADER='" VEXIL_SCILAB_LOADER "' VEXIL_TRACES_OUT='" + results.string() +
                                    "' timeout 100 scilab-cli -nwni -quit -f '" VEXIL_TRACES_SCRIPT "' > '" +
                                    log.string() + "' 2>&1";
        // The traces file is what counts here (ScilabExit tests the exit).
        std::system(command.c_str());
        std::ifstream in(results);
        std::string name;
        bool done = false;
        while (in >> name) {
            if (name == "done") {
                done = true;
                break;
            }
            double date = 0, value = 0;
            in >> date >> value;
            traces_[name].emplace_back(date, value);
        }
        if (!done) why_ = "the Scilab script did not finish: " + file_text(log);
    }
    ~ScilabTraces() {
        std::error_code ignored;
        if (!dir_.empty()) fs::remove_all(dir_, ignored);
    }
    std::string why_;
    fs::path dir_;
    std::map<std::string, Trace> traces_;
};

#define REQUIRE_SCILAB()                                                                       \
    do {                                                                                       \
        if (std::system("command -v scilab-cli > /dev/null 2>&1") != 0)                        \
            GTEST_SKIP() << "scilab-cli is not installed";                                     \
        ASSERT_TRUE(ScilabTraces::get().why().empty()) << ScilabTraces::get().why();           \
    } while (0)

// The twin's probes, by file name: the rows of a probe of one scalar input.
std::map<std::string, Trace> run_twin(const std::string &name) {
    RunOptions options;
    options.output_directory = (ScilabTraces::get().dir() / ("vexil_" + name)).string();
    fs::create_directories(options.output_directory);
    const RunSummary s = run_on_fresh_thread(
        evaluate(read_diagram_file(std::string(VEXIL_SCILAB_DIAGRAMS) + "/" + name + ".json")), options);
    EXPECT_TRUE(s.ok) << s.error;
    std::map<std::string, Trace> probes;
    for (const std::string &file : s.probe_files) {
        std::istringstream csv(file_text(file));
        std::string row;
        std::getline(csv, row);  // the header
        Trace &trace = probes[fs::path(file).stem().string()];
        while (std::getline(csv, row)) {
            const std::size_t comma = row.find(',');
            EXPECT_NE(comma, std::string::npos) << file << ": " << row;
            if (comma == std::string::npos) break;
            trace.emplace_back(std::stod(row.substr(0, comma)), std::stod(row.substr(comma + 1)));
        }
    }
    return probes;
}

// Scilab's trace and the probe's, row by row; the first row where they part
// is the one said (one wrong tick moves every later one).
void expect_same_trace(const std::string &trace, const Trace &probe) {
    const Trace recorded = ScilabTraces::get().trace(trace);
    ASSERT_FALSE(recorded.empty()) << "Scilab recorded no " << trace;
    EXPECT_EQ(recorded.size(), probe.size()) << trace << ": rows in Scilab and in vexil-sim";
    for (std::size_t k = 0; k < std::min(recorded.size(), probe.size()); ++k)
        if (recorded[k] != probe[k]) {
            ADD_FAILURE() << std::setprecision(17) << trace << " parts at row " << k << ": Scilab ("
                          << recorded[k].first << ", " << recorded[k].second << "), vexil-sim (" << probe[k].first
                          << ", " << probe[k].second << ")";
            return;
        }
}

TEST(ScilabTraces, SynthesizerTracesAgreeAtEveryDate) {
    REQUIRE_SCILAB();
    const std::map<std::string, Trace> probes = run_twin("pll");
    // The control at each of the 8000 samples, and at each reference tick,
    // which falls on a sample: there both clocks' blocks are one activation,
    // the detector's new pump reaches the loop's integral at once.
    expect_same_trace("pll.control", probes.at("pll_control"));
    expect_same_trace("pll.reference", probes.at("pll_reference"));
    expect_same_trace("pll.pump", probes.at("pll_pump"));
    EXPECT_EQ(probes.at("pll_control").size(), 8000u);
    EXPECT_EQ(probes.at("pll_reference").size(), 40u);
}

TEST(ScilabTraces, TwoClocksTickingTogetherTraceAlike) {
    REQUIRE_SCILAB();
    const std::map<std::string, Trace> probes = run_twin("two_rates");
    const Trace &symbols = probes.at("two_rates_symbols"), &sampled = probes.at("two_rates_sampled");
    expect_same_trace("two_rates.symbols", symbols);
    expect_same_trace("two_rates.sampled", sampled);
    expect_same_trace("two_rates.held", probes.at("two_rates_held"));
    // Every 0.6 the two clocks tick at one date, one activation: the symbol
    // sampled then is the one drawn at that date, not the one before.
    int shared = 0;
    for (const auto &[date, value] : sampled)
        for (const auto &[symbol_date, symbol] : symbols)
            if (symbol_date == date) {
                ++shared;
                EXPECT_EQ(value, symbol) << "at " << date;
            }
    EXPECT_EQ(shared, 10);
}

}  // namespace
}  // namespace vexil::sim::test
