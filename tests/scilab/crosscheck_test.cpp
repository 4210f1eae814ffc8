// The palette in its real host: one Scilab 6.1 process (scilab-cli, headless)
// runs tests/scilab/crosscheck.sce, which builds diagrams from the generated
// interface functions and runs them with scicos_simulate; each diagram's twin
// in tests/scilab/diagrams/ runs in vexil-sim's engine here, and the two must
// give the same numbers.  Without scilab-cli the tests are skipped.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "diagram.h"
#include "diagram_reader.h"
#include "engine.h"
#include "expression.h"
#include "expressions.h"
#include "fresh_thread.h"
#include "sweep.h"

namespace vexil::sim::test {
namespace {

namespace fs = std::filesystem;

// Expressions of the catalogue's syntax over scalar parameters, as the
// interface functions evaluate them in Scilab (translated) and the
// simulator with muParser.
const std::vector<std::string> kExpressions = {
    "a + b * c - a / b",          "-a ^ 2",          "a ^ b ^ 0.5",   "(a - b) * (c + 1)",
    "a < b ? a : b",              "a > b ? 1 : b > c ? 2 : 3",        "a == 3 && b != 3",
    "a >= 3 || c < 0",            "floor(c / a)",   "min(a, b) + max(b, c)",
    "a <= b && b <= c ? c : -c",  "2 * pi * a",      "abs(b - c) + sqrt(a)",
};
const double kA = 3, kB = 4.5, kC = 7;

std::string scilab_expression(const std::string &e) {
    vexil::scilab::ExpressionNames names;
    names.variable = [](const std::string &n) { return "p_" + n; };
    names.is_text = [](const std::string &) { return false; };
    return vexil::scilab::to_scilab(e, names);
}

// What the Scilab side wrote: one "name value..." line per result.
class ScilabRun {
public:
    static const ScilabRun &get() {
        static const ScilabRun run;
        return run;
    }
    bool available() const { return available_; }
    const std::map<std::string, std::string> &all() const { return values_; }
    const fs::path &pictures() const { return pictures_; }
    const std::string &why() const { return why_; }
    const std::string &log() const { return log_; }
    // The process's exit status as the shell reports it (124: still running
    // when its time was up).
    int status() const { return status_; }
    std::string text(const std::string &name) const {
        auto it = values_.find(name);
        return it == values_.end() ? std::string() : it->second;
    }
    double number(const std::string &name) const {
        const std::string t = text(name);
        EXPECT_FALSE(t.empty()) << "Scilab gave no " << name << "; its log: " << log_;
        return t.empty() ? -1.0 : std::stod(t);
    }

private:
    ScilabRun() {
        if (std::system("command -v scilab-cli > /dev/null 2>&1") != 0) {
            why_ = "scilab-cli is not installed (scripts/setup installs it)";
            return;
        }
        // A folder of this process's own: two suites running at once on one
        // machine would otherwise remove each other's results.
        dir_ = fs::path(::testing::TempDir()) / ("scilab_crosscheck_" + std::to_string(getpid()));
        const fs::path &dir = dir_;
        fs::create_directories(dir);
        const fs::path results = dir / "results.txt";
        const fs::path expressions = dir / "expressions.sce";
        {
            std::ofstream e(expressions);
            e << "p_a = " << kA << "; p_b = " << kB << "; p_c = " << kC << ";\n";
            for (std::size_t k = 0; k < kExpressions.size(); ++k)
                e << "put(\"expression." << k << "\", " << scilab_expression(kExpressions[k]) << ");\n";
        }
        const fs::path log = dir / "scilab.log";
        fs::remove(results);
        pictures_ = dir / "pictures";
        fs::remove_all(pictures_);
        fs::create_directories(pictures_);
        // Scilab exits by itself once the script has run (-quit); the bound
        // is for a Scilab that stops answering, at exit or before.  Scilab's
        // own temporary folder goes there too, so that nothing is left
        // behind in the machine's.
        const std::string command = "cd '" + dir.string() + "' && TMPDIR='" + dir.string() + "' VEXIL_LOADER='" VEXIL_SCILAB_LOADER
                                    "' VEXIL_CROSSCHECK_OUT='" + results.string() +
                                    "' VEXIL_EXPRESSIONS='" + expressions.string() + "' VEXIL_BRIDGE='" VEXIL_SCILAB_BRIDGE "' VEXIL_HELPERS='" VEXIL_SCILAB_HELPERS
                                    "' VEXIL_PICTURES='" + pictures_.string() +
                                    "' timeout 280 scilab-cli -nwni -quit -f '" VEXIL_SCILAB_SCRIPT "' > '" +
                                    log.string() + "' 2>&1";
        const int status = std::system(command.c_str());
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::ifstream logfile(log);
        std::stringstream logtext;
        logtext << logfile.rdbuf();
        log_ = logtext.str();
        std::ifstream in(results);
        std::string line;
        while (std::getline(in, line)) {
            const std::size_t space = line.find(' ');
            if (space != std::string::npos) values_[line.substr(0, space)] = line.substr(space + 1);
        }
        available_ = true;
        if (values_.count("done") == 0) why_ = "the Scilab script did not finish: " + log_;
    }
    ~ScilabRun() {
        std::error_code ignored;
        if (!dir_.empty()) fs::remove_all(dir_, ignored);
    }
    bool available_ = false;
    int status_ = -1;
    std::string why_, log_;
    fs::path dir_, pictures_;
    std::map<std::string, std::string> values_;
};

#define REQUIRE_SCILAB()                                                   \
    do {                                                                   \
        const ScilabRun &scilab = ScilabRun::get();                        \
        if (!scilab.available()) GTEST_SKIP() << scilab.why();             \
        ASSERT_TRUE(scilab.why().empty()) << scilab.why();                 \
    } while (0)

RunSummary run_twin(const std::string &name, const std::string &pictures = "") {
    RunOptions options;
    options.output_directory = ::testing::TempDir();
    options.graphics_directory = pictures;
    const RunSummary s = run_on_fresh_thread(
        evaluate(read_diagram_file(std::string(VEXIL_SCILAB_DIAGRAMS) + "/" + name + ".json")), options);
    EXPECT_TRUE(s.ok) << s.error;
    return s;
}

double result(const RunSummary &s, const std::string &name) {
    for (const auto &[n, v] : s.results)
        if (n == name) return v;
    ADD_FAILURE() << "no result " << name;
    return -1.0;
}

// Every result of the twin equals Scilab's "twin.result": exactly, or
// within a tolerance where the two hosts compute differently.
void expect_same_results(const std::string &twin, double tolerance = 0.0) {
    const RunSummary s = run_twin(twin);
    ASSERT_FALSE(s.results.empty());
    for (const auto &[name, value] : s.results) {
        if (tolerance == 0.0) EXPECT_EQ(ScilabRun::get().number(twin + "." + name), value) << twin << "." << name;
        else EXPECT_NEAR(ScilabRun::get().number(twin + "." + name), value, tolerance) << twin << "." << name;
    }
}

std::string file_text(const fs::path &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A picture's drawing, without the surface number the renderer counts per
// process.
std::string drawing(const fs::path &svg) {
    std::string text = file_text(svg);
    const std::string tag = "id=\"surface";
    for (std::size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1)) {
        const std::size_t end = text.find('"', at + tag.size());
        if (end != std::string::npos) text.erase(at + tag.size(), end - at - tag.size());
    }
    return text;
}

TEST(ScilabCrossCheck, QpskLinkCountsTheSameErrorsInBothEngines) {
    REQUIRE_SCILAB();
    expect_same_results("qpsk");
    // Not a link that decides nothing: errors at about the rate of 4 dB.
    const RunSummary s = run_twin("qpsk");
    EXPECT_GT(result(s, "errors"), 0.005 * 2 * 64 * result(s, "counted"));
    EXPECT_LT(result(s, "errors"), 0.05 * 2 * 64 * result(s, "counted"));
}

TEST(ScilabCrossCheck, ResultsAreFoundByTheBlocksLabel) {
    REQUIRE_SCILAB();
    const ScilabRun &scilab = ScilabRun::get();
    // The error counter's state by its graphics.id, the FIR's output by its
    // model.label: what the compiled diagram holds at those blocks.
    EXPECT_EQ(scilab.number("by_label.state"), 1.0);
    EXPECT_EQ(scilab.number("by_label.output"), result(run_twin("fir_settle"), "shown"));
    const std::string unknown = scilab.text("by_label.unknown");
    EXPECT_NE(unknown.find("no block of the diagram is labelled nothing"), std::string::npos) << unknown;
}

TEST(ScilabCrossCheck, InitialOutputsSettleAlikeInBothEngines) {
    REQUIRE_SCILAB();
    expect_same_results("fir_settle");
}

TEST(ScilabCrossCheck, SynthesizerLocksAlikeInBothEngines) {
    REQUIRE_SCILAB();
    expect_same_results("pll");
    // Locked: the loop filter's integral holds the control of N times the
    // reference, (N fref - f0) / kv = 0.5.
    EXPECT_NEAR(result(run_twin("pll"), "integral"), 0.5, 0.05);
}

TEST(ScilabCrossCheck, ChuasCircuitFollowsTheSameTrajectoryToTheSolversTolerance) {
    REQUIRE_SCILAB();
    // Different solvers at rtol 1e-10 over two time units of a chaotic
    // system: far below the size of the states, far above the last bit.
    expect_same_results("chua", 1e-6);
}

TEST(ScilabCrossCheck, FftBlockTransformsAlikeThroughScilabsRoutinesAndOurs) {
    REQUIRE_SCILAB();
    // Scilab's FFT routines and the project's are different programs.
    expect_same_results("fft", 1e-12);
}

TEST(ScilabCrossCheck, EventDelayChainFiresAlikeUpToTheFinalTime) {
    REQUIRE_SCILAB();
    expect_same_results("event_chain");
}

TEST(ScilabCrossCheck, ClocksTickingTogetherAreOneActivationEach) {
    REQUIRE_SCILAB();
    expect_same_results("two_clocks");
    // Each counter counts on one clock and resets on the other: as two
    // activations one of them ends on a count, whichever clock comes
    // first; as one activation with both bits neither would move.
    const RunSummary s = run_twin("two_clocks");
    EXPECT_EQ(result(s, "first") + result(s, "second"), 1.0);
    // Scicos merges SampleCLKs of one period and offset into one source:
    // the same counters on two of them see one event with both bits, as on
    // the simulator's merged clocks.
    EXPECT_EQ(ScilabRun::get().number("sampled_clocks.first"), 0.0);
    EXPECT_EQ(ScilabRun::get().number("sampled_clocks.second"), 0.0);
    expect_same_results("sampled_clocks");
}

TEST(ScilabCrossCheck, ScicosHandsAnInheritingBlockBitOneNotItsDriversBits) {
    REQUIRE_SCILAB();
    // The unpacker inherits from a counter driven on its input 2 only.  It
    // loaded the counter's level over its word of 2 and showed nothing:
    // Scicos handed it bit 1, not its driver's bit 2 (bit 2 would show -2
    // and leave 0), as the simulator does too.
    struct Outcome {
        const char *bits;
        double word, shown;
    };
    const Outcome outcomes[] = {{"none", 2, 0}, {"1", 1, 0}, {"2", 0, -2}, {"1 and 2", 1, -2}};
    const double word = ScilabRun::get().number("inherited_bits.word");
    const double shown = ScilabRun::get().number("inherited_bits.shown");
    std::string seen = "other";
    for (const Outcome &o : outcomes)
        if (o.word == word && o.shown == shown) seen = o.bits;
    EXPECT_EQ(seen, "1") << "word " << word << ", shown " << shown;
}

TEST(ScilabCrossCheck, StatelessBlockGetsNoStateUpdate) {
    REQUIRE_SCILAB();
    expect_same_results("stateless");
    const RunSummary s = run_twin("stateless");
    EXPECT_EQ(ScilabRun::get().number("stateless.calls"), static_cast<double>(s.block_calls));
    // Ten ticks: a job 2 at each would take the calls past twenty.
    EXPECT_GE(s.block_calls, 10);
    EXPECT_LT(s.block_calls, 20);
}

TEST(ScilabCrossCheck, ScopeLeavesTheSamePictureInBothEngines) {
    REQUIRE_SCILAB();
    const fs::path mine = fs::path(::testing::TempDir()) / "scilab_crosscheck_sim_pictures";
    fs::remove_all(mine);
    const RunSummary s = run_twin("scope", mine.string());
    EXPECT_EQ(ScilabRun::get().number("scope.last"), result(s, "last"));
    const std::string theirs = drawing(ScilabRun::get().pictures() / "window-3.svg");
    ASSERT_FALSE(theirs.empty()) << "Scilab drew no window 3";
    const std::string ours = drawing(mine / "window-3.svg");
    // Pictures are long: say where they part rather than print them.
    const auto parted = std::mismatch(theirs.begin(), theirs.end(), ours.begin(), ours.end());
    EXPECT_TRUE(theirs == ours) << "the pictures part at byte " << (parted.first - theirs.begin())
                                << " of " << theirs.size() << " and " << ours.size() << ": Scilab \""
                                << theirs.substr(parted.first - theirs.begin(), 80) << "\", vexil-sim \""
                                << ours.substr(parted.second - ours.begin(), 80) << "\"";
}

TEST(ScilabCrossCheck, CatalogueExpressionsMeanTheSameInScilab) {
    REQUIRE_SCILAB();
    Expressions muparser;
    muparser.set("a", kA);
    muparser.set("b", kB);
    muparser.set("c", kC);
    for (std::size_t k = 0; k < kExpressions.size(); ++k)
        EXPECT_DOUBLE_EQ(ScilabRun::get().number("expression." + std::to_string(k)),
                         muparser.evaluate(kExpressions[k]))
            << kExpressions[k] << " as " << scilab_expression(kExpressions[k]);
}

TEST(ScilabCrossCheck, BadInputIsAScilabErrorThatNamesTheBlock) {
    REQUIRE_SCILAB();
    struct Case {
        const char *key;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"int_port.error", {"modpsk", "input port 1", "int32", "doubles"}},
        {"short_ipar.error", {"genint", "error -1"}},
        {"refused.error", {"vexil block modpsk", "at least one value"}},
        {"unknown.error", {"VX_MODPSK", "no parameter named taps", "n, phases"}},
        {"missing_library.error", {"fftcmplx", "fft842_", "signal-processing library"}},
        {"context.refused", {"went on"}},
    };
    for (const Case &c : cases) {
        const std::string text = ScilabRun::get().text(c.key);
        for (const std::string &w : c.words) EXPECT_NE(text.find(w), std::string::npos) << c.key << ": " << text;
    }
}

TEST(ScilabCrossCheck, RefusedValuesLeaveTheBlockAsItWas) {
    REQUIRE_SCILAB();
    const ScilabRun &scilab = ScilabRun::get();
    // The cases of crosscheck.sce's list, in its order; a dialog is tried
    // where the value is one a user could type as a number.
    struct Case {
        const char *value;
        std::vector<std::string> words;
        bool dialog;
    };
    const Case cases[] = {
        {"phases \"four\"", {"modpsk", "phases", "cannot be evaluated"}, false},
        {"phases 1+%i", {"modpsk", "phases", "complex"}, true},
        {"deviation %nan", {"awgn", "deviation", "finite"}, true},
        {"deviation -%inf", {"awgn", "deviation", "finite"}, true},
        {"deviation [1 2]", {"awgn", "deviation", "one number"}, false},
        {"title 5", {"memoscope", "title", "text"}, false},
        {"n 2.5", {"genint", "n", "whole number"}, true},
        {"n %t", {"genint", "n", "number"}, false},
    };
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const Case &c = cases[k];
        const std::string key = std::to_string(k + 1);
        const std::string said = scilab.text("strict." + key + ".message");
        for (const std::string &w : c.words) EXPECT_NE(said.find(w), std::string::npos) << c.value << ": " << said;
        EXPECT_EQ(scilab.number("strict." + key + ".unchanged"), 1.0) << c.value;
        if (!c.dialog) continue;
        const std::string dialog = scilab.text("dialog." + key + ".message");
        EXPECT_NE(dialog.find(c.words.back()), std::string::npos) << "dialog, " << c.value << ": " << dialog;
        EXPECT_EQ(scilab.number("dialog." + key + ".unchanged"), 1.0) << "dialog, " << c.value;
    }
}

TEST(ScilabCrossCheck, InterfaceBuildsOnlyThePortsItsModeHas) {
    REQUIRE_SCILAB();
    struct Case {
        const char *key;
        double inputs, outputs;
    };
    const Case cases[] = {
        {"VX_NOISEBLK.mode.0", 0, 1},          {"VX_NOISEBLK.mode.2", 0, 2},
        {"VX_MASH.route.0", 1, 1},             {"VX_MASH.route.1", 1, 2},
        {"VX_VCO.step_from_input.0", 1, 1}, {"VX_VCO.step_from_input.1", 2, 1},
    };
    for (const Case &c : cases) {
        const std::string key = std::string("ports.") + c.key;
        EXPECT_EQ(ScilabRun::get().number(key + ".in"), c.inputs) << c.key;
        EXPECT_EQ(ScilabRun::get().number(key + ".out"), c.outputs) << c.key;
    }
}

TEST(ScilabCrossCheck, ABlockThatNeverRanAndScicosOwnChecksAreSaidOnTheConsole) {
    REQUIRE_SCILAB();
    const std::string &log = ScilabRun::get().log();
    // teb2 with its event input left open: Scicos never runs it.
    EXPECT_NE(log.find("vexil warning: block"), std::string::npos) << log;
    EXPECT_NE(log.find("(teb2, \"open\") never ran in this simulation: its event input is not linked"),
              std::string::npos)
        << log;
    EXPECT_EQ(ScilabRun::get().text("open_event.z"), "0 0");
    // A link between ports of different sizes: Scicos' own message, not
    // "'messagebox' function disabled".
    EXPECT_EQ(log.find("function disabled"), std::string::npos) << log;
    const std::string sizes = ScilabRun::get().text("wrong_size.error");
    EXPECT_FALSE(sizes.empty());
}

TEST(ScilabCrossCheck, EveryBlockOfThePaletteRunsInScilab) {
    REQUIRE_SCILAB();
    const ScilabRun &scilab = ScilabRun::get();
    const auto blocks = std::count_if(palette().entries().begin(), palette().entries().end(),
                                      [](const BlockEntry &e) { return e.is_block(); });
    ASSERT_EQ(scilab.number("blocks"), static_cast<double>(blocks));
    int seen = 0;
    for (const auto &[name, value] : scilab.all()) {
        if (name.rfind("run.", 0) != 0) continue;
        ++seen;
        const std::string block = name.substr(4);
        EXPECT_EQ(value, "ok") << block;
        EXPECT_GE(scilab.number("calls." + block), 3.0) << block << ": jobs 4, 6 and 5 at least";
    }
    EXPECT_EQ(seen, blocks);
}

TEST(ScilabCrossCheck, ScopesDrawIntoPictureFilesBesideTheRun) {
    REQUIRE_SCILAB();
    int pictures = 0;
    for (const auto &f : fs::directory_iterator(ScilabRun::get().pictures()))
        pictures += f.path().extension() == ".png" && fs::file_size(f.path()) > 0;
    EXPECT_GE(pictures, 1);
}

// The script ends without ending its own process: Scilab exits by itself,
// after some thirty runs of palette blocks and with variables named z and y
// in the session (which sort after its last macro library).
TEST(ScilabCrossCheck, ScilabExitsNormallyOnceEveryDiagramHasRun) {
    REQUIRE_SCILAB();
    const ScilabRun &scilab = ScilabRun::get();
    EXPECT_EQ(scilab.status(), 0) << scilab.log();
    for (const char *word : {"corrupt", "double free", "free()", "Segmentation"})
        EXPECT_EQ(scilab.log().find(word), std::string::npos) << word << " in: " << scilab.log();
    // Scicos still saves the session's To Workspace results before a run.
    EXPECT_EQ(scilab.number("workspace.saved"), 1.0);
}

// The script of scilab/README.md's first diagram, as a user copies it, with
// the loader's path of this build.
std::string readme_diagram() {
    std::istringstream readme(file_text(VEXIL_SCILAB_README));
    std::string line, script;
    bool in_section = false, in_code = false;
    while (std::getline(readme, line)) {
        if (line.rfind("## ", 0) == 0) {
            if (in_code) break;
            in_section = line == "## A first diagram in a script";
            continue;
        }
        if (!in_section) continue;
        if (line.rfind("    ", 0) == 0) in_code = true;
        else if (in_code && !line.empty()) break;
        if (in_code) script += (line.size() > 4 ? line.substr(4) : std::string()) + "\n";
    }
    const std::string loader = "build/scilab/vexil_loader.sce";
    const std::size_t at = script.find(loader);
    if (at != std::string::npos) script.replace(at, loader.size(), VEXIL_SCILAB_LOADER);
    return script;
}

TEST(ScilabExit, ScilabExitsNormallyAfterTheReadmesDiagramTenTimesOver) {
    if (std::system("command -v scilab-cli > /dev/null 2>&1") != 0) GTEST_SKIP() << "scilab-cli is not installed";
    const std::string diagram = readme_diagram();
    ASSERT_NE(diagram.find("scicos_simulate"), std::string::npos) << "scilab/README.md has no first diagram";
    const fs::path dir = fs::path(::testing::TempDir()) / ("scilab_exit_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
        std::ofstream script(dir / "readme.sce");
        script << diagram
               << "out = mopen(getenv(\"VEXIL_EXIT_OUT\"), \"w\"); mfprintf(out, \"%d %d\\n\", r.z(1), r.z(2)); mclose(out);\n"
                  "exit\n";
    }
    // Ten processes at once (two at a time on a small machine would take
    // no longer than the slowest); each one's exit status and output kept.
    constexpr int kRuns = 10;
    std::string command = "cd '" + dir.string() + "' && for k in $(seq 1 " + std::to_string(kRuns) + "); do (TMPDIR='" +
                          dir.string() + "' VEXIL_EXIT_OUT=\"counts.$k\" timeout 120 scilab-cli -nwni -f readme.sce "
                          "> \"log.$k\" 2>&1; echo $? > \"status.$k\") & done; wait";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string first;
    for (int k = 1; k <= kRuns; ++k) {
        const std::string n = std::to_string(k);
        const std::string log = file_text(dir / ("log." + n));
        EXPECT_EQ(file_text(dir / ("status." + n)), "0\n") << "run " << k << ": " << log;
        for (const char *word : {"corrupt", "double free", "free()", "Segmentation"})
            EXPECT_EQ(log.find(word), std::string::npos) << "run " << k << ": " << log;
        const std::string counts = file_text(dir / ("counts." + n));
        EXPECT_FALSE(counts.empty()) << "run " << k << ": " << log;
        if (k == 1) first = counts;
        // Seeded: every run counts the same errors in the same frames.
        EXPECT_EQ(counts, first) << "run " << k;
    }
    std::istringstream in(first);
    double errors = -1, frames = -1;
    in >> errors >> frames;
    EXPECT_EQ(frames, 100.0);
    // About the bit-error rate of QPSK at 4 dB (1.25e-2) over 204800 bits.
    EXPECT_GT(errors, 0.005 * 2 * 1024 * frames);
    EXPECT_LT(errors, 0.05 * 2 * 1024 * frames);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

}  // namespace
}  // namespace vexil::sim::test
