// Ports and parameters that exist by mode: for each block and mode, the
// diagram with exactly the ports and array entries that mode has passes the
// check and runs, written with raw arrays (as a model is pasted) and by its
// parameters with only those ports linked.  Lengths that follow from other
// parameters (fftcmplx's work array) are derived, and refused when given
// too small.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <map>
#include <string>

#include "block_docs.h"
#include "block_layout.h"
#include "diagram_values.h"
#include "parameter_scope.h"
#include "libraries.h"
#include "sim_support.h"

namespace vexil::sim::test {
namespace {

// A block's record as its parameters lay it out.
BlockDefinition laid_out(const BlockEntry &e, const Json &params) {
    Expressions expressions;
    Evaluator ev(expressions);
    const std::string file = "modes";
    BlockDefinition b;
    b.name = e.name;
    b.function = e.name;
    build_from_parameters(e, &params, b, ev, Where{file, e.name, ""});
    apply_layout(e, b, file);
    return b;
}

// The block, fed by constants on its first `inputs` ports, clocked on every
// event input, run for three periods.
Json diagram_around(const Json &block, const std::vector<int> &inputs, int event_inputs) {
    Json blocks = Json::array({{{"name", "clk"}, {"host", "clock"}, {"period", 1}}});
    Json links = Json::array(), event_links = Json::array();
    for (std::size_t p = 0; p < inputs.size(); ++p) {
        std::string source = "u";
        source += std::to_string(p + 1);
        blocks.push_back({{"name", source}, {"host", "constant"}, {"value", {{"repeat", inputs[p]}, {"value", 1}}}});
        links.push_back({{"from", source + ":1"}, {"to", "b:" + std::to_string(p + 1)}});
    }
    Json b = block;
    b["name"] = "b";
    blocks.push_back(b);
    for (int k = 0; k < event_inputs; ++k) event_links.push_back({{"from", "clk:1"}, {"to", "b:" + std::to_string(k + 1)}});
    return {{"simulation", {{"final_time", 3.5}, {"seed", 1}}},
            {"blocks", blocks},
            {"links", links},
            {"event_links", event_links}};
}

RunOptions library_options() {
    RunOptions o;
    o.output_directory = ::testing::TempDir();
    return o;
}

// Checks and runs the block with exactly the given ports, raw and named.
void expect_runs_with_ports(const BlockEntry &e, const Json &params, const BlockDefinition &b, std::size_t inputs,
                            std::size_t outputs) {
    ASSERT_LE(inputs, b.in_sizes.size());
    ASSERT_LE(outputs, b.out_sizes.size());
    const std::vector<int> in(b.in_sizes.begin(), b.in_sizes.begin() + static_cast<long>(inputs));
    Json raw = {{"function", e.name}, {"rpar", b.rpar}, {"ipar", b.ipar}, {"z", b.z}, {"event_inputs", b.event_inputs}};
    if (!b.x.empty()) raw["x"] = b.x;
    if (inputs > 0) raw["in"] = in;
    if (outputs > 0) raw["out"] = std::vector<int>(b.out_sizes.begin(), b.out_sizes.begin() + static_cast<long>(outputs));
    const Json named = {{"block", e.name}, {"params", params}};
    for (const Json &block : {raw, named}) {
        SCOPED_TRACE(block.dump());
        try {
            const RunSummary r = run_on_fresh_thread(diagram_of(diagram_around(block, in, b.event_inputs).dump()),
                                                     library_options());
            EXPECT_TRUE(r.ok) << r.error;
        } catch (const DiagramError &err) {
            ADD_FAILURE() << err.what();
        }
    }
}

TEST(Modes, EachModeRunsWithExactlyItsPortsAndEntries) {
    const struct {
        const char *block, *params;
        std::size_t inputs, outputs;
        std::map<std::string, std::size_t> entries;  // array lengths the mode has
    } cases[] = {
        // Output 2 exists in mode 2 only.
        {"noiseblk", R"({"n": 2, "mode": 0})", 0, 1, {{"rpar", 4}, {"ipar", 2}}},
        {"noiseblk", R"({"n": 2, "mode": 1})", 0, 1, {{"rpar", 4}, {"ipar", 2}}},
        {"noiseblk", R"({"n": 2, "mode": 2})", 0, 2, {{"rpar", 4}, {"ipar", 2}}},
        // Output 2 in mode 3 only; the step spread read only with noise on.
        {"gencw", R"({"n": 3, "mode": 1, "noisy": 0})", 0, 1, {{"rpar", 2}, {"ipar", 2}, {"z", 1}}},
        {"gencw", R"({"n": 3, "mode": 2, "noisy": 1})", 0, 1, {{"rpar", 3}, {"ipar", 2}, {"z", 1}}},
        {"gencw", R"({"n": 3, "mode": 3, "noisy": 0})", 0, 2, {{"rpar", 2}, {"ipar", 2}, {"z", 1}}},
        // Output 2 present only when the residue is routed to it.
        {"mash", R"({"samples": 4, "route": 0, "order": 2})", 1, 1, {{"rpar", 1}, {"ipar", 3}, {"z", 3}}},
        {"mash", R"({"samples": 4, "route": 1, "order": 3})", 1, 2, {{"rpar", 1}, {"ipar", 3}, {"z", 6}}},
        // Input 2 read only when the step follows it; the tanh pair only
        // when saturating, the noise pair only with noise on.
        {"vco", R"({"step_from_input": 0})", 1, 1, {{"rpar", 4}, {"ipar", 4}, {"z", 7}}},
        {"vco", R"({"step_from_input": 1, "saturate": 1})", 2, 1, {{"rpar", 6}, {"ipar", 4}, {"z", 7}}},
        {"vco", R"({"step_from_input": 0, "noise": 1})", 1, 1, {{"rpar", 8}, {"ipar", 4}, {"z", 7}}},
        {"vcoevt", R"({"step_from_input": 0})", 1, 0, {{"rpar", 2}, {"ipar", 1}, {"z", 2}}},
        {"vcoevt", R"({"step_from_input": 1})", 2, 0, {{"rpar", 2}, {"ipar", 1}, {"z", 2}}},
        // Drawn symbols need no input; Q on output 2 only for M-PSK.
        {"gensymb", R"({"symbols": 2, "bits": 1, "samples_per_symbol": 2, "output_length": 4})", 0, 1,
         {{"rpar", 0}, {"ipar", 8}}},
        {"gensymb", R"({"symbols": 2, "bits": 2, "taps": 2, "samples_per_symbol": 2, "output_length": 4})", 0, 2,
         {{"rpar", 2}, {"ipar", 8}}},
        {"gensymb", R"({"symbols": 0, "input_length": 2, "bits": 1, "samples_per_symbol": 2, "output_length": 4})",
         1, 1, {{"rpar", 0}, {"ipar", 8}}},
        {"gensymb", R"({"symbols": 0, "counter_mode": 1, "samples_per_symbol": 2})", 1, 1, {{"ipar", 8}, {"z", 1}}},
        // The work length only for the mixed-radix routine.
        {"fftcmplx", R"({"n": 8, "routine": 0})", 2, 2, {{"ipar", 2}}},
        {"fftcmplx", R"({"n": 8, "routine": 1, "work_length": 64})", 2, 2, {{"ipar", 3}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.block) + " " + c.params);
        const BlockEntry *e = palette().find(c.block);
        ASSERT_NE(e, nullptr);
        const Json params = Json::parse(c.params);
        BlockDefinition b;
        try {
            b = laid_out(*e, params);
        } catch (const DiagramError &err) {
            ADD_FAILURE() << err.what();
            continue;
        }
        const std::map<std::string, std::size_t> lengths = {
            {"rpar", b.rpar.size()}, {"ipar", b.ipar.size()}, {"z", b.z.size()}};
        for (const auto &[array, n] : c.entries) EXPECT_EQ(lengths.at(array), n) << array;
        expect_runs_with_ports(*e, params, b, c.inputs, c.outputs);
    }
}

// Every block at its defaults, with the ports that exist there and no more.
TEST(Modes, EveryBlockAtItsDefaultsRunsWithThePortsThatExistThere) {
    for (const BlockEntry &e : palette().entries()) {
        if (!e.is_block() || !e.has_layout) continue;
        SCOPED_TRACE(e.name);
        const Json params = example_block(e)["params"];
        BlockDefinition b;
        try {
            b = laid_out(e, params);
        } catch (const DiagramError &err) {
            ADD_FAILURE() << err.what();
            continue;
        }
        ParameterScope scope;
        for (const ParameterSpec &p : e.params) {
            const int offset = p.fixed_offset();
            const std::vector<double> &array = p.array == "ipar" ? std::vector<double>(b.ipar.begin(), b.ipar.end())
                                               : p.array == "rpar" ? b.rpar
                                                                   : b.z;
            if (offset >= 0 && p.length.empty() && static_cast<std::size_t>(offset) < array.size())
                scope.set(p, {array[static_cast<std::size_t>(offset)]});
        }
        for (const auto &[name, value] : b.port_parameters) scope.set_entry(name, value);
        std::size_t outputs = 0;
        for (std::size_t p = 0; p < e.outputs.size(); ++p)
            if (e.outputs_when[p].empty() || scope.evaluate(e.outputs_when[p]) != 0.0) outputs = p + 1;
        expect_runs_with_ports(e, params, b, std::min(b.inputs_read, b.in_sizes.size()), outputs);
    }
}

// len, sum, max and min of a parameter inside an expression, written with
// blanks or without, and the names that only look like them: a word that
// ends in "len", another function's call, a call on no parameter.
TEST(DerivedLengths, FunctionsOfAParameterAreReadWhereverTheExpressionCallsThem) {
    ParameterScope scope;
    ParameterSpec v;
    v.name = "v";
    scope.set(v, {2, 7, -1});
    ParameterSpec lenv;
    lenv.name = "xlen";
    scope.set(lenv, {10});
    const struct {
        const char *text;
        double value;
    } cases[] = {
        {"len(v)", 3},
        {"sum(v) + max(v)*10 + min(v)", 8 + 70 - 1},
        {"len ( v ) * ( 1 + len(\tv\t) )", 12},
        {"(len(v))", 3},
        {"xlen + len(v)", 13},
        {"2*len(v)-sum(v)", -2},
        {"max(v, 100)", 100},  // the parser's own max of two values
        {"v", 2},
    };
    for (const auto &c : cases) EXPECT_EQ(scope.evaluate(c.text), c.value) << c.text;
    EXPECT_THROW(scope.evaluate("len(w)"), std::runtime_error);
}

// A raw block whose size parameters live only in its port sizes, state or
// array lengths takes them from what it wrote, and the sizes must agree.
TEST(DerivedLengths, RawBlocksTakeSizeParametersFromTheSizesTheyGive) {
    const struct {
        const char *block;
        std::vector<int> inputs;
        bool runs;
        const char *says;  // what a refusal names
    } cases[] = {
        {R"({"function": "codinservec", "ipar": [0], "in": [2, 3], "out": [6]})", {2, 3}, true, ""},
        {R"({"function": "codinservec", "ipar": [1], "in": [3, 2], "out": [6]})", {3, 2}, true, ""},
        {R"({"function": "codinservec", "ipar": [0], "in": [2, 3], "out": [5]})", {2, 3}, false, "field 'out'"},
        {R"({"function": "decodvec", "ipar": [0], "in": [2, 6], "out": [3]})", {2, 6}, true, ""},
        {R"({"function": "decodvec", "ipar": [0], "in": [2, 6], "out": [4]})", {2, 6}, false, "field 'out'"},
        {R"({"function": "dollar2", "ipar": [1], "z": [0, 0, 0, 0, 0, 0, 0], "in": [1], "out": [1]})", {1}, true, ""},
        {R"({"function": "gainblk2", "rpar": [1, 2, 3], "ipar": [1], "z": [0, 0], "in": [1], "out": [1]})", {1},
         true, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.block);
        const Json diagram = diagram_around(Json::parse(c.block), c.inputs, 1);
        try {
            const RunSummary r = run_on_fresh_thread(diagram_of(diagram.dump()), library_options());
            EXPECT_TRUE(c.runs) << "accepted";
            EXPECT_TRUE(r.ok) << r.error;
        } catch (const DiagramError &err) {
            EXPECT_FALSE(c.runs) << err.what();
            EXPECT_NE(std::string(err.what()).find(c.says), std::string::npos) << err.what();
        }
    }
}

// Values whose results the blocks leave undefined are diagram errors that
// name the block and the parameter; their neighbours that are defined pass.
TEST(UndefinedCases, AreRefusedNamingTheBlockAndTheParameter) {
    const struct {
        const char *block;
        std::vector<int> inputs;
        const char *says;  // empty: accepted
    } cases[] = {
        // Signed format of no bits, entry by entry beside a defined one.
        {R"({"block": "genint", "params": {"n": 2, "bits": [3, 0], "format": [2, 2]}})", {}, "parameter 'format'"},
        {R"({"block": "genint", "params": {"n": 2, "bits": [3, 0], "format": [2, 1]}})", {}, ""},
        // Words of more than 32 bits.
        {R"({"block": "stockbits", "params": {"n": 2, "bits": [4, 8], "symbols_per_word": [8, 5]}})", {2},
         "parameter 'symbols_per_word'"},
        {R"({"block": "stockbits", "params": {"n": 2, "bits": [4, 8], "symbols_per_word": [8, 4]}})", {2}, ""},
        {R"({"block": "stockbit", "params": {"n": 1, "bits": 16, "symbols_per_word": 3}})", {1},
         "parameter 'symbols_per_word'"},
        {R"({"block": "destockbit", "params": {"n": 1, "bits": 11, "fields_per_word": 3}})", {1},
         "parameter 'fields_per_word'"},
        // Block mode with a filter and a negative symbol count.
        {R"({"block": "gensymb", "params": {"symbols": -1, "taps": 1, "segment_length": 8, "output_length": 1}})",
         {}, "the parameters break"},
        // Block mode without a filter: M-PSK needs taps >= symbols.
        {R"({"block": "gensymb", "params": {"symbols": 3, "bits": 2, "taps": 2, "output_length": 3}})", {},
         "the parameters break"},
        {R"({"block": "gensymb", "params": {"symbols": 3, "bits": 2, "taps": 3, "output_length": 3}})", {}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.block);
        const Json diagram = diagram_around(Json::parse(c.block), c.inputs, 1);
        try {
            diagram_of(diagram.dump());
            EXPECT_STREQ(c.says, "") << "accepted";
        } catch (const DiagramError &err) {
            EXPECT_STRNE(c.says, "") << err.what();
            EXPECT_NE(std::string(err.what()).find("block 'b'"), std::string::npos) << err.what();
            EXPECT_NE(std::string(err.what()).find(c.says), std::string::npos) << err.what();
        }
    }
}

// The work length the library's factorisation routine gives for n.
int work_length_by_d(int n) {
    // Loaded as the simulator loads it, from the build's library folder.
    auto d = reinterpret_cast<int (*)(int *, int *, int *)>(dlsym(open_library("libvexil_c.so"), "d"));
    int lw = -1, ierr = 0;
    d(&n, &lw, &ierr);
    EXPECT_EQ(ierr, 0);
    return lw;
}

TEST(DerivedLengths, FftcmplxWorkLengthIsDsAndASmallerOneIsRefused) {
    const BlockEntry &fft = *palette().find("fftcmplx");
    for (const int n : {480, 1000, 210, 7}) {
        SCOPED_TRACE(n);
        const Json params = {{"n", n}, {"routine", 1}};
        const BlockDefinition b = laid_out(fft, params);
        ASSERT_EQ(b.ipar.size(), 3u);
        EXPECT_EQ(b.ipar[2], work_length_by_d(n));
        expect_runs_with_ports(fft, params, b, 2, 2);
    }
    const struct {
        const char *what, *block;
        const char *says;
    } refused[] = {
        {"given too small", R"({"block": "fftcmplx", "params": {"n": 480, "routine": 1, "work_length": 4}})",
         "fft_work_length(n)"},
        {"raw, too small", R"({"function": "fftcmplx", "ipar": [0, 1, 4], "in": [480, 480], "out": [480, 480]})",
         "fft_work_length(n)"},
        {"beyond the radix-8/4/2 routine", R"({"block": "fftcmplx", "params": {"n": 480, "routine": 0}})",
         "mixed-radix routine (routine 1)"},
        {"too many factors", R"({"block": "fftcmplx", "params": {"n": 12754584, "routine": 1}})", "more factors"},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.what);
        const Json diagram = diagram_around(Json::parse(r.block), {480, 480}, 1);
        try {
            diagram_of(diagram.dump());
            ADD_FAILURE() << "accepted";
        } catch (const DiagramError &err) {
            EXPECT_NE(std::string(err.what()).find("block 'b'"), std::string::npos) << err.what();
            EXPECT_NE(std::string(err.what()).find(r.says), std::string::npos) << err.what();
        }
    }
}

}  // namespace
}  // namespace vexil::sim::test
