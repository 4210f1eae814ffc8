// The simulator's sources that follow the time (step, ramp), the
// saturation and nearest-level blocks in front of a decision, and what a
// probe writes: the time as the shortest decimal that reads back, every
// k-th activation, event dates alone.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "sim_support.h"

namespace vexil::sim::test {
namespace {

// Returns the file byte for byte, so that comparisons also cover the header, the number format and
// the last newline. A file that cannot be opened gives an empty string and shows up as a mismatch
// of text.
std::string file_text(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The probe is driven by two events, the clock's and the step's own, and so gets a row between two
// clock ticks. The scalar "before" is spread over the two entries of "after", which gives st two
// columns.
TEST(HostBlocks, StepAndRampFollowTheTimeThroughWhatTheyDrive) {
    // The step changes at its own time (its event gives a row at 2.25), the
    // ramp rises from 1 on; the gain after the ramp has no event of its own
    // and follows it, the saturation clips it, the rounding decides it.
    const RunSummary s = run_json(R"({
      "simulation": {"final_time": 4.5},
      "blocks": [
        {"name": "clk", "host": "clock", "period": 1},
        {"name": "st", "host": "step", "time": 2.25, "before": 0, "after": [1, 2]},
        {"name": "rp", "host": "ramp", "slope": 1.5, "start": 1},
        {"name": "g", "host": "gain", "gain": 2},
        {"name": "sat", "host": "saturation", "lower": -1, "upper": 5},
        {"name": "rnd", "host": "rounding", "levels": [3, -1, 1, -3]},
        {"name": "p", "host": "probe", "file": "time_sources.csv", "inputs": 4, "event_inputs": 1}
      ],
      "links": [{"from": "rp:1", "to": "g:1"}, {"from": "g:1", "to": "sat:1"}, {"from": "rp:1", "to": "rnd:1"},
                {"from": "st:1", "to": "p:1"}, {"from": "sat:1", "to": "p:2"}, {"from": "rnd:1", "to": "p:3"},
                {"from": "g:1", "to": "p:4"}],
      "event_links": [{"from": "clk:1", "to": "p:1"}, {"from": "st:1", "to": "p:1"}]
    })");
    ASSERT_TRUE(s.ok) << s.error;
    // Columns follow the probe's input ports, not the order of the blocks. At 2.25 the ramp is 1.5
    // * (2.25 - 1) = 1.875: the gain gives 3.75, within the bounds, and the nearest level is 1. At
    // 3 the ramp is 3, so the gain gives 6, clipped to 5. At 0 the input 0 lies midway between -1
    // and 1, and the upper level wins.
    EXPECT_EQ(file_text(s.probe_files.at(0)),
              "time,st.1[0],st.1[1],sat.1[0],rnd.1[0],g.1[0]\n"
              "0,0,0,0,1,0\n"
              "1,0,0,0,1,0\n"
              "2,0,0,3,1,3\n"
              "2.25,1,2,3.75,1,3.75\n"
              "3,1,2,5,3,6\n"
              "4,1,2,5,3,9\n");
}

// The levels are 1 + 2n, the odd numbers, without end in either direction; the saturation then
// keeps the outer ones within -3 and 3.
TEST(HostBlocks, RoundingByStepsAndOffset) {
    // 16-QAM levels -3, -1, 1, 3 as steps of 2 from 1 (then clipped).
    const RunSummary s = run_json(R"({
      "simulation": {"final_time": 0.5},
      "blocks": [
        {"name": "u", "host": "constant", "value": [-4.2, -2.01, -0.3, 0, 1.99, 2.5, 7]},
        {"name": "r", "host": "rounding", "step": 2, "offset": 1},
        {"name": "c", "host": "saturation", "lower": -3, "upper": 3}
      ],
      "links": [{"from": "u:1", "to": "r:1"}, {"from": "r:1", "to": "c:1"}],
      "results": {"a": "c.out1[0]", "b": "c.out1[1]", "c": "c.out1[2]", "d": "c.out1[3]",
                  "e": "c.out1[4]", "f": "c.out1[5]", "g": "c.out1[6]"}
    })");
    ASSERT_TRUE(s.ok) << s.error;
    // -4.2 rounds to -5 and is clipped to -3. -2.01 is 0.99 from -3 but 1.01 from -1, so it goes
    // down; 1.99 goes to 1 for the same reason. 0 is a tie and goes up to 1, and 7 is a level
    // already but is clipped to 3.
    const std::vector<std::pair<const char *, double>> expected = {
        {"a", -3}, {"b", -3}, {"c", -1}, {"d", 1}, {"e", 1}, {"f", 3}, {"g", 3}};
    for (const auto &[name, value] : expected) EXPECT_EQ(result(s, name), value) << name;
}

// Both probes hang on the same clock, which ticks at 100.01, 101.01 and so on up to 104.01; the
// next tick, 105.01, lies past the final time.
TEST(HostBlocks, ProbeWritesShortestTimesEveryKthRowAndEventDatesAlone) {
    const RunSummary s = run_json(R"({
      "simulation": {"final_time": 105},
      "blocks": [
        {"name": "clk", "host": "clock", "period": 1, "start": 100.01},
        {"name": "one", "host": "constant", "value": 1},
        {"name": "kept", "host": "probe", "file": "every.csv", "every": 2, "event_inputs": 1},
        {"name": "dates", "host": "probe", "file": "dates.csv", "inputs": 0, "event_inputs": 1}
      ],
      "links": [{"from": "one:1", "to": "kept:1"}],
      "event_links": [{"from": "clk:1", "to": "kept:1"}, {"from": "clk:1", "to": "dates:1"}]
    })");
    ASSERT_TRUE(s.ok) << s.error;
    // With "every" at 2 the first activation is kept, then the third and the fifth.
    EXPECT_EQ(file_text(s.probe_files.at(0)), "time,one.1[0]\n100.01,1\n102.01,1\n104.01,1\n");
    // A probe with no inputs writes the time column alone, here for all five ticks.
    EXPECT_EQ(file_text(s.probe_files.at(1)), "time\n100.01\n101.01\n102.01\n103.01\n104.01\n");
}

TEST(HostBlocks, VectorSumSliceSelectAndTheSymbolErrorCounter) {
    const RunSummary s = run_json(R"({
      "simulation": { "final_time": 3 },
      "blocks": [
        { "name": "clk", "host": "clock", "period": 1 },
        { "name": "v", "host": "constant", "value": [1, 2, 3, 4, 5] },
        { "name": "total", "host": "vector_sum" },
        { "name": "middle", "host": "slice", "from": 2, "count": 3 },
        { "name": "picked", "host": "select", "entries": [5, 1, 1] },
        { "name": "sent", "host": "constant", "value": [0, 1, 2, 3] },
        { "name": "decided", "host": "constant", "value": [0, 1, 1, 0] },
        { "name": "errors", "host": "symbol_errors", "bits": 2, "event_inputs": 1 }
      ],
      "links": [ { "from": "v:1", "to": "total:1" }, { "from": "v:1", "to": "middle:1" }, { "from": "v:1", "to": "picked:1" },
                 { "from": "sent:1", "to": "errors:1" }, { "from": "decided:1", "to": "errors:2" } ],
      "event_links": [ { "from": "clk:1", "to": "errors:1" } ],
      "report": ["errors"],
      "results": { "total": "total.out1[0]", "m0": "middle.out1[0]", "m2": "middle.out1[2]",
                   "p0": "picked.out1[0]", "p2": "picked.out1[2]",
                   "ser": "errors.out1[0]/errors.out1[2]", "bit_errors": "errors.out1[1]" } })");
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_EQ(result(s, "total"), 15.0);
    EXPECT_EQ(result(s, "m0"), 2.0);
    EXPECT_EQ(result(s, "m2"), 4.0);
    EXPECT_EQ(result(s, "p0"), 5.0);
    EXPECT_EQ(result(s, "p2"), 1.0);
    // Three activations of 4 symbols, 2 wrong each (2 for 1 and 3 for 0, two bits each).
    EXPECT_EQ(result(s, "ser"), 0.5);
    EXPECT_EQ(result(s, "bit_errors"), 12.0);
    EXPECT_EQ(s.reported.at(0).z, (std::vector<double>{6, 12, 12}));

    const RunSummary beyond = run_json(R"({ "simulation": { "final_time": 1 },
      "blocks": [ { "name": "v", "host": "constant", "value": [1, 2] }, { "name": "p", "host": "select", "entries": [3] } ],
      "links": [ { "from": "v:1", "to": "p:1" } ] })");
    EXPECT_FALSE(beyond.ok);
    EXPECT_NE(beyond.error.find("block 'p': entry 3 of an input of 2"), std::string::npos) << beyond.error;
}

TEST(HostBlocks, MalformedTimeAndDecisionBlocksAreRefused) {
    const struct {
        const char *block, *message;
    } cases[] = {
        {R"({"name": "b", "host": "saturation", "lower": 2, "upper": 1, "size": 1})",
         "block 'b', field 'lower': a lower bound above its upper bound"},
        {R"({"name": "b", "host": "rounding", "levels": [1], "step": 2, "size": 1})",
         "either a list of levels or a step (and offset), not both"},
        {R"({"name": "b", "host": "rounding", "step": 0, "size": 1})", "the step between levels must be positive"},
        {R"({"name": "b", "host": "step", "before": [0, 0], "after": [1, 1, 1]})", "as many values as 'before', or one"},
        {R"({"name": "b", "host": "probe", "file": "x.csv", "inputs": 0})",
         "a probe without inputs records event dates: it needs \"event_inputs\": 1"},
        {R"({"name": "b", "host": "probe", "file": "x.csv", "every": 0, "size": 1, "event_inputs": 1})",
         "field 'every': at least 1"},
        {R"({"name": "b", "host": "slice", "from": 0, "size": 4})", "field 'from': entries are counted from 1"},
        {R"({"name": "b", "host": "select", "entries": [1, 0.5], "size": 4})", "entries are whole numbers from 1"},
        {R"({"name": "b", "host": "select", "size": 4})", "field 'entries': missing"},
        {R"({"name": "b", "host": "symbol_errors", "bits": 40, "size": 1})", "1 to 31 bits a symbol"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.block);
        try {
            diagram_of(std::string(R"({"simulation": {"final_time": 1}, "blocks": [)") + c.block + "]}");
            ADD_FAILURE() << "accepted";
        } catch (const DiagramError &e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace vexil::sim::test
