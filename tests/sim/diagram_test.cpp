// Diagram files: what is refused before anything runs, and the settings
// that replace context variables and parameters.
#include <gtest/gtest.h>
#include <malloc.h>

#include "diagram_reader.h"
#include "sim_support.h"

namespace vexil::sim::test {
namespace {

// A diagram of the given blocks and links, running to t = 1.
std::string with(const std::string &blocks, const std::string &links = "[]",
                 const std::string &extra = "") {
    // The three texts are pasted in as they stand, so extra has to open with its own comma, as in
    // the event_links case. The context always defines k = 2, and the expressions in the tests
    // below count on it: "k/4" is 0.5, "k-2" is 0.
    return R"({"simulation": {"final_time": 1}, "context": {"k": 2}, "blocks": )" + blocks +
           R"(, "links": )" + links + extra + "}";
}

// A source without input ports: one output port of 4 entries, and ipar[0] = 1 as its id in the
// call log. Cases about links put it upstream, so that the one fault in the diagram is the one
// they name.
const std::string kSource = R"({"name": "a", "function": "rec_block", "form": "record", "ipar": [1], "out": [4]})";

// One diagram with a single fault. The json is a std::string because most cases build it with
// with() at run time; what only labels the failure output.
struct Malformed {
    const char *what;
    std::string json;
    std::string message;  // expected part of the error
};

TEST(Diagram, MalformedDiagramsAreRefusedBeforeAnythingRuns) {
    const std::vector<Malformed> cases = {
        {"unknown export", with(R"([{"name": "x", "function": "nosuch", "form": "record"}])"),
         "test.json: block 'x', field 'function': unknown export 'nosuch'"},
        {"misspelt export with its form", with(R"([{"name": "x", "function": "genitn", "form": "record"}])"),
         "libvexil_c.so); did you mean 'genint'?"},
        {"port sizes differ",
         with("[" + kSource + R"(, {"name": "b", "function": "rec_block", "form": "record", "ipar": [2], "in": [3]}])",
              R"([{"from": "a:1", "to": "b:1"}])"),
         "block 'b', field 'links': link a:1 -> b:1 joins ports of different sizes (4 and 3)"},
        {"algebraic loop",
         with(R"([{"name": "a", "function": "rec_block", "form": "record", "ipar": [1], "in": [1], "out": [1]},
                  {"name": "b", "function": "rec_block", "form": "record", "ipar": [2], "in": [1], "out": [1]},
                  {"name": "c", "host": "gain", "gain": 2}])",
              R"([{"from": "a:1", "to": "c:1"}, {"from": "c:1", "to": "b:1"}, {"from": "b:1", "to": "a:1"}])"),
         "block 'a', field 'links': algebraic loop: a -> c -> b -> a"},
        {"input left open",
         with("[" + kSource + R"(, {"name": "b", "function": "rec_block", "form": "record", "ipar": [2], "in": [4, 4]}])",
              R"([{"from": "a:1", "to": "b:1"}])"),
         "block 'b', field 'links': input port 2 is not connected"},
        {"two links into one input",
         with("[" + kSource + R"(, {"name": "b", "function": "rec_block", "form": "record", "ipar": [2], "in": [4]}])",
              R"([{"from": "a:1", "to": "b:1"}, {"from": "a:1", "to": "b:1"}])"),
         "block 'b', field 'links': input port 1 has more than one link"},
        {"misspelt field", with(R"([{"name": "a", "function": "rec_block", "form": "record", "rapr": [1]}])"),
         "block 'a', field 'rapr': unknown field"},
        {"port that does not exist",
         with("[" + kSource + R"(, {"name": "b", "host": "probe", "file": "p.csv"}])",
              R"([{"from": "a:2", "to": "b:1"}])"),
         "field 'links[0].from': block 'a' has 1 output port(s); port 2 does not exist"},
        {"link to no block", with("[" + kSource + "]", R"([{"from": "a:1", "to": "zz:1"}])"),
         "field 'links[0].to': no block named 'zz'"},
        {"event port that does not exist",
         with(R"([{"name": "c", "host": "clock", "period": 1}, )" + kSource + "]", "[]",
              R"(, "event_links": [{"from": "c:1", "to": "a:1"}])"),
         "field 'event_links[0].to': block 'a' has 0 event input(s); port 1 does not exist"},
        {"wrong calling form", with(R"([{"name": "g", "function": "genint", "form": "arglist"}])"),
         "block 'g', field 'form': 'genint' is called in record form"},
        {"kernel named as a block", with(R"([{"name": "g", "function": "genintv_c"}])"),
         "block 'g', field 'function': 'genintv_c' is a vector kernel or routine, not a block"},
        {"form of an unknown export", with(R"([{"name": "a", "function": "rec_block"}])"),
         "block 'a', field 'function': unknown block 'rec_block'; a block of another library gives its \"form\""},
        {"misspelt block of the palette", with(R"([{"name": "a", "function": "modpks"}])"),
         "block 'a', field 'function': unknown block 'modpks' (did you mean 'modpsk'?)"},
        {"two blocks of one name", with("[" + kSource + ", " + kSource + "]"),
         "block 'a', field 'name': two blocks have this name"},
        {"expression that does not parse",
         with(R"([{"name": "a", "function": "rec_block", "form": "record", "rpar": ["2*(k"]}])"),
         "block 'a', field 'rpar': cannot evaluate \"2*(k\""},
        {"unknown variable",
         with(R"([{"name": "a", "function": "rec_block", "form": "record", "rpar": ["kk"]}])"),
         "block 'a', field 'rpar': cannot evaluate \"kk\""},
        {"integer parameter with a fraction",
         with(R"([{"name": "a", "function": "rec_block", "form": "record", "ipar": [1, "k/4"]}])"),
         "block 'a', field 'ipar': expected integers, found 0.5"},
        {"clock without a period", with(R"([{"name": "clk", "host": "clock", "period": "k-2"}])"),
         "block 'clk', field 'period': the period must be positive"},
        {"clock merged by a number", with(R"([{"name": "clk", "host": "clock", "period": 1, "merged": 0}])"),
         "block 'clk', field 'merged': expected true or false"},
        {"not JSON", "{\"blocks\": [", "test.json: not valid JSON"},
        {"variable named like a constant",
         R"({"context": {"pi": 3}, "simulation": {"final_time": 1}, "blocks": [{"name": "c", "host": "clock", "period": 1}]})",
         "field 'context.pi': cannot name a variable 'pi'"},
        {"no final time", R"({"blocks": [{"name": "c", "host": "clock", "period": 1}], "simulation": {}})",
         "field 'simulation.final_time': missing"},
        {"unknown method",
         R"({"simulation": {"final_time": 1, "solver": {"method": "euler"}}, "blocks": [
             {"name": "i", "function": "fake_integrator", "form": "arglist", "x": [0], "in": [1], "out": [1],
              "feedthrough": false}, {"name": "k", "host": "constant", "value": 1}],
             "links": [{"from": "k:1", "to": "i:1"}]})",
         "field 'simulation.solver.method': unknown method 'euler'"},
        {"probe of a continuous signal without a clock",
         R"({"simulation": {"final_time": 1}, "blocks": [
             {"name": "i", "function": "fake_oscillator", "form": "arglist", "x": [1, 0], "out": [1],
              "feedthrough": false}, {"name": "p", "host": "probe", "file": "p.csv"}],
             "links": [{"from": "i:1", "to": "p:1"}]})",
         "block 'p', field 'event_inputs': a probe fed by continuous blocks needs an event input"},
        {"gain whose size cannot be known",
         with(R"([{"name": "g", "host": "gain", "gain": 2}, {"name": "h", "host": "gain", "gain": 2}])",
              R"([{"from": "g:1", "to": "h:1"}, {"from": "h:1", "to": "g:1"}])"),
         "block 'g', field 'size': cannot take the size from an input link"},
    };
    for (const Malformed &c : cases) {
        SCOPED_TRACE(c.what);
        clear_calls();
        try {
            Simulation sim(diagram_of(c.json), fake_options());
            ADD_FAILURE() << "accepted";
        } catch (const DiagramError &e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_TRUE(recorded_calls().empty());
    }
}

// A diagram reaches the functions of the palette (and of a library it was
// given), never what those libraries import, and writes nowhere but the
// output folder.
TEST(Diagram, ADiagramCallsOnlyThePaletteAndWritesOnlyInItsFolder) {
    const std::string clocked = R"([{"name": "c", "host": "clock", "period": 1}, )";
    const std::string event_link = R"(, "event_links": [{"from": "c:1", "to": "f:1"}])";
    for (const char *name : {"abort", "exit", "puts", "vexil_lib_jump", "dlopen", "fake_no_such_block"}) {
        SCOPED_TRACE(name);
        const std::string json = with(clocked + R"({"name": "f", "function": ")" + name +
                                          R"(", "form": "record", "event_inputs": 1}])",
                                      "[]", event_link);
        for (const RunOptions &options : {RunOptions{}, fake_options()}) {
            clear_calls();
            try {
                Simulation sim(diagram_of(json), options);
                ADD_FAILURE() << "accepted";
            } catch (const DiagramError &e) {
                EXPECT_NE(std::string(e.what()).find("field 'function': unknown export '" + std::string(name) + "'"),
                          std::string::npos)
                    << e.what();
            }
        }
    }
    for (const char *file : {"../escaped.csv", "/tmp/absolute.csv", "sub/../../escaped.csv", "sub/..", "sub/"}) {
        SCOPED_TRACE(file);
        try {
            diagram_of(with(R"([{"name": "p", "host": "probe", "file": ")" + std::string(file) +
                            R"(", "size": 1, "event_inputs": 1}])"));
            ADD_FAILURE() << "accepted";
        } catch (const DiagramError &e) {
            EXPECT_NE(std::string(e.what()).find("block 'p', field 'file': a probe's file stays inside the output "
                                                 "folder"),
                      std::string::npos)
                << e.what();
        }
    }
}

// Every name a result reads is found when the diagram is read, with the
// names there are (a host block's port sized by its link included).
TEST(Diagram, ResultsNameOnlyWhatExists) {
    const std::string blocks = "[" + kSource + R"(, {"name": "g", "host": "gain", "gain": 2}])";
    const std::string links = R"([{"from": "a:1", "to": "g:1"}])";
    auto with_results = [&](const std::string &results) {
        return with(blocks, links, R"(, "results": )" + results);
    };
    const struct {
        const char *results, *message;
    } refused[] = {
        {R"({"n": "a.activations", "r": "nn/k"})",
         "field 'results.r': unknown name 'nn' (it may read k, n, t_end, activations, and BLOCK.z[K]"},
        {R"({"r": "b.activations"})", "field 'results.r': b.activations: no block named 'b' (a, g)"},
        {R"({"r": "a.rpar"})", "field 'results.r': a.rpar needs an index [K]"},
        {R"({"r": "a.out1[4]"})", "field 'results.r': a.out1[4]: index 4 beyond its 4 entries"},
        {R"({"r": "a.out2[0]"})", "field 'results.r': a.out2[0]: no output port 2 ('a' has 1)"},
        {R"({"r": "2*(k"})", "field 'results.r': cannot evaluate \"2*(k\""},
        {R"({"r": "r"})", "field 'results.r': unknown name 'r'"},
        {R"({"r": "g.out1[7]"})", "field 'results.r': g.out1[7]: index 7 beyond its 4 entries"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.results);
        try {
            diagram_of(with_results(c.results));
            ADD_FAILURE() << "accepted";
        } catch (const DiagramError &e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// A message says what to fix: a misspelt name gets the nearest one, and a
// value refused after it came from the context names the variable.
TEST(Diagram, MessagesNameTheNearestNameAndTheContextVariable) {
    const std::string fir = R"([{"name": "c", "host": "clock", "period": 1}, {"name": "u", "host": "constant", "value": 1},
                                {"name": "f", "block": "nfilter", "params": {"taps": "T"}}])";
    const std::string fir_links = R"([{"from": "u:1", "to": "f:1"}], "event_links": [{"from": "c:1", "to": "f:1"}])";
    const struct {
        const char *what;
        std::string json;
        std::vector<Setting> settings;
        const char *message;
    } cases[] = {
        {"a misspelt result", with("[" + kSource + "]", "[]", R"(, "results": {"count": "a.activations", "r": "cuont"})"),
         {}, "unknown name 'cuont' (it may read k, count, t_end, activations, and BLOCK.z[K]"},
        {"its suggestion", with("[" + kSource + "]", "[]", R"(, "results": {"count": "a.activations", "r": "cuont"})"),
         {}, "(did you mean 'count'?)"},
        {"a misspelt --set", with("[" + kSource + "]"), {parse_setting("kk=3")},
         "--set kk: no context variable of that name (it has k) (did you mean 'k'?)"},
        {"final_time from the context",
         R"({"context": {"frames": -5}, "simulation": {"final_time": "2*frames"}, "blocks": [], "links": []})", {},
         "field 'simulation.final_time': must not be negative (from frames = -5)"},
        {"a parameter from the context",
         R"({"context": {"T": -1}, "simulation": {"final_time": 1}, "blocks": )" + fir + R"(, "links": )" + fir_links + "}",
         {}, "parameter 'taps' (ipar[1]): the value -1 is outside its domain: taps >= 1 (from T = -1)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        try {
            diagram_of(c.json, c.settings);
            ADD_FAILURE() << "accepted";
        } catch (const DiagramError &e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// Names and expressions of any length are read in one pass: a message,
// never a stack overflow.
TEST(Diagram, LongNamesAndExpressionsGetAMessage) {
    const std::string name(100000, 'a'), nested = std::string(50000, '(') + "1" + std::string(50000, ')');
    const std::string clock = R"([{"name": "c", "host": "clock", "period": 1}])";
    const struct {
        std::string json;
        std::vector<Setting> settings;
        std::string message;
    } cases[] = {
        {with(clock, "[]", R"(, "results": {"r": ")" + name + R"("})"), {}, "unknown name 'aaaa"},
        {with(clock, "[]", R"(, "results": {"r": ")" + name + R"(.z[0]"})"), {}, "no block named 'aaaa"},
        {with(clock, "[]", R"(, "results": {"r": ")" + nested + R"("})"), {}, "field 'results.r'"},
        {with(clock), {Setting{name, "1"}}, "no context variable"},
        {with(clock), {Setting{"k", name}}, "cannot evaluate"},
        {R"({"context": {")" + name + R"(": 1}, "simulation": {"final_time": 1}, "blocks": )" + clock + "}", {},
         "cannot name a variable"},
    };
    for (const auto &c : cases) {
        try {
            diagram_of(c.json, c.settings);
            if (c.json.find(nested) == std::string::npos) ADD_FAILURE() << "accepted: " << c.message;
        } catch (const DiagramError &e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.message;
        }
    }
    for (const std::string &text : {name + "=1", "c.rpar[0]=" + name, name + ".z[0]=1", "a.z[" + name + "]=1"}) {
        try {
            parse_setting(text);
        } catch (const std::invalid_argument &e) {
            EXPECT_NE(std::string(e.what()).find("a setting is NAME=VALUE"), std::string::npos);
        }
    }
}

// Ports are refused before the run when they cannot fit in memory, naming
// a block, and a check of ports that do fit holds none of them.
TEST(Diagram, PortsBeyondMemoryAreRefusedAndCheckingHoldsNoPorts) {
    auto blocks_of = [](int count, const std::string &ports) {
        std::string blocks = "[";
        for (int i = 0; i < count; ++i)
            blocks += std::string(i ? ", " : "") + R"({"name": "b)" + std::to_string(i) +
                      R"(", "function": "rec_block", "form": "record", "ipar": [1], "out": )" + ports + "}";
        return blocks + "]";
    };
    const std::string port = "[33554432]";  // 2^25 values: 256 MB, and as much again while the start settles
    try {
        Simulation sim(diagram_of(with(blocks_of(4096, port))), fake_options());  // 2 TB
        ADD_FAILURE() << "accepted";
    } catch (const DiagramError &e) {
        EXPECT_NE(std::string(e.what()).find("test.json: block 'b0': the run's ports and states need 2048.0 GB, more "
                                             "than the"),
                  std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find("this block's alone take 512.0 MB"), std::string::npos) << e.what();
    }
    const Diagram two = diagram_of(with(blocks_of(2, port)));  // 512 MB of ports
    const std::size_t before = mallinfo2().hblkhd;
    const Simulation sim(two, fake_options());
    EXPECT_LT(mallinfo2().hblkhd, before + (64u << 20)) << "checking allocated the ports";
}

// Settings act before the expressions are evaluated for good, so a changed variable reaches every
// entry that reads it, while an indexed setting replaces one entry and leaves its neighbours
// alone.
TEST(Diagram, SettingsReplaceContextVariablesAndSingleEntries) {
    const std::string json = with(
        R"([{"name": "a", "function": "rec_block", "form": "record", "rpar": ["k", "2*k"], "ipar": [1, 2],
             "z": [0]}])");
    // Without settings rpar would be 2 and 4. With k=5 it becomes 5 and 10, then entry 0 is
    // replaced by k+1, read with the new k: 6, not 3.
    const Diagram d = diagram_of(json, {parse_setting("k=5"), parse_setting("a.rpar[0]=k+1"),
                                        parse_setting("a.ipar[1]=-3"), parse_setting("a.z[0]=0.25")});
    const BlockDefinition &a = d.blocks.at(0);
    // The 10 shows that entry 1 still follows "2*k" with k = 5, although entry 0 was set by
    // itself.
    EXPECT_EQ(a.rpar, (std::vector<double>{6.0, 10.0}));
    EXPECT_EQ(a.ipar, (std::vector<int>{1, -3}));
    EXPECT_EQ(a.z, (std::vector<double>{0.25}));

    // Indices count from 0, so with two entries in rpar, index 2 is the first one out of range.
    // Each setting here is well formed; it is refused only because it does not fit this diagram.
    const struct {
        const char *setting;
        const char *message;
    } refused[] = {
        {"a.rpar[2]=1", "index 2 is beyond its 2 entries"},
        {"b.rpar[0]=1", "no block named 'b'"},
        {"kk=1", "--set kk: no context variable of that name"},
        {"a.ipar[0]=0.5", "not an integer"},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.setting);
        try {
            // The returned diagram is dropped, as only the exception matters. A
            // std::invalid_argument from parse_setting would not be caught here and would fail the
            // test, which keeps errors of syntax apart from errors of fit.
            diagram_of(json, {parse_setting(r.setting)});
            ADD_FAILURE() << "accepted";
        } catch (const DiagramError &e) {
            EXPECT_NE(std::string(e.what()).find(r.message), std::string::npos) << e.what();
        }
    }
    // A block's array can only be set entry by entry. The missing index is found while parsing,
    // with no diagram at hand, hence the other exception type.
    EXPECT_THROW(parse_setting("a.rpar=1"), std::invalid_argument);
}

TEST(Diagram, ValueListsRepeatAndSpanRanges) {
    // A list may mix plain numbers with objects that expand in place, and a lone object may stand
    // for the whole list, as for ipar. The count of a repeat is itself an expression: "k" gives
    // two sevens.
    const Diagram d = diagram_of(with(
        R"([{"name": "a", "function": "rec_block", "form": "record",
             "rpar": [1, {"repeat": "k", "value": 7}, {"from": 0, "to": 1, "count": 5}],
             "ipar": {"repeat": 3, "value": "k"}}])"));
    // The range includes both ends: 5 values from 0 to 1 are (1 - 0) / (5 - 1) = 0.25 apart. In
    // all 1 + 2 + 5 = 8 entries, and quarters are exact in binary, so plain equality holds.
    EXPECT_EQ(d.blocks[0].rpar, (std::vector<double>{1, 7, 7, 0, 0.25, 0.5, 0.75, 1}));
    EXPECT_EQ(d.blocks[0].ipar, (std::vector<int>{2, 2, 2}));
}

TEST(Diagram, SweepValues) {
    // The form is first:step:last, with the last value included when a step lands on it.
    EXPECT_EQ(parse_values("0:2:8"), (std::vector<double>{0, 2, 4, 6, 8}));
    // In doubles 3 * 0.1 is 0.30000000000000004, just above 0.3, so a bare comparison with the end
    // would lose the fourth value. Only the count is compared, because the values themselves carry
    // that rounding.
    EXPECT_EQ(parse_values("0:0.1:0.3").size(), 4u);  // 0.3 reached despite rounding
    EXPECT_EQ(parse_values("1,4,9"), (std::vector<double>{1, 4, 9}));
    // A step of 0 would never get from 0 to 1, so it is refused instead of looping.
    EXPECT_THROW(parse_values("0:0:1"), std::invalid_argument);
    // A range whose start lies beyond its end is an error, not an empty sweep.
    EXPECT_THROW(parse_values("2:1:1"), std::invalid_argument);
    EXPECT_THROW(parse_values("a:1:3"), std::invalid_argument);
}

}  // namespace
}  // namespace vexil::sim::test
