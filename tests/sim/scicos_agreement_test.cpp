// Where the simulator schedules as Scilab's Scicos engine does, so that a
// diagram gives the same numbers in both: initial outputs settled by job 6,
// jobs 3 and 2 block by block, no job 2 without state, inherited event
// bits, one activation per event, and a run that ends at the final time.
#include <gtest/gtest.h>

#include "sim_support.h"

namespace vexil::sim::test {
namespace {

std::vector<int> bits_of(int id, int flag) {
    std::vector<int> bits;
    for (const FakeCall &c : calls_of(id, flag)) bits.push_back(c.nevprt);
    return bits;
}

TEST(ScicosAgreement, JobSixRepeatsUntilTheOutputsSettle) {
    // A FIR of h = [0 0 1] shows its input two states later: after enough
    // passes of job 6 its initial output is the constant it is fed.
    RunOptions options;
    options.output_directory = ::testing::TempDir();
    const RunSummary s = run_json(R"({
      "simulation": {"final_time": 1},
      "blocks": [
        {"name": "k", "host": "constant", "value": [5]},
        {"name": "fir", "function": "nfilter", "ipar": [1, 3, 1], "rpar": [0, 0, 1],
         "z": [0, 0, 0], "in": [1], "out": [1]}
      ],
      "links": [{"from": "k:1", "to": "fir:1"}],
      "results": {"shown": "fir.out1[0]"}
    })", options);
    ASSERT_TRUE(s.ok) << s.error;
    ASSERT_EQ(s.results.size(), 1u);
    EXPECT_EQ(s.results[0].second, 5.0);
}

TEST(ScicosAgreement, EventDatesAndUpdatesRunBlockByBlockAndOnlyWithState) {
    // a and b on one clock, both with event outputs; c has no state, so it
    // gets no job 2 (its outputs are all it has).
    clear_calls();
    const RunSummary s = run_json(R"({
      "simulation": {"final_time": 0.5},
      "blocks": [
        {"name": "clk", "host": "clock", "period": 1},
        {"name": "a", "function": "rec_block", "form": "record", "ipar": [1], "z": [0],
         "event_inputs": 1, "event_outputs": 1, "feedthrough": false, "out": [1]},
        {"name": "b", "function": "rec_args", "form": "arglist", "ipar": [2], "z": [0], "in": [1],
         "event_outputs": 1},
        {"name": "c", "function": "rec_block", "form": "record", "ipar": [3], "in": [1]}
      ],
      "links": [{"from": "a:1", "to": "b:1"}, {"from": "a:1", "to": "c:1"}],
      "event_links": [{"from": "clk:1", "to": "a:1"}]
    })");
    ASSERT_TRUE(s.ok) << s.error;
    std::vector<std::pair<int, int>> jobs;
    for (const FakeCall &c : recorded_calls())
        if (c.flag <= 3) jobs.emplace_back(c.id, c.flag);
    const std::vector<std::pair<int, int>> expected = {{1, 1}, {2, 1}, {3, 1}, {1, 3},
                                                       {1, 2}, {2, 3}, {2, 2}};
    EXPECT_EQ(jobs, expected);
}

TEST(ScicosAgreement, EachEventIsAnActivationAndInheritorsSeeBitOne) {
    // Two clocks tick together on inputs 1 and 2 of m: two activations, in
    // the order their events were scheduled; one event on both inputs of n
    // is one activation with both bits.  i inherits from m and, as in
    // Scicos, is activated through an event input 1 of its own whichever
    // input of m fired.
    clear_calls();
    const RunSummary s = run_json(R"({
      "simulation": {"final_time": 1.5},
      "blocks": [
        {"name": "c1", "host": "clock", "period": 1},
        {"name": "c2", "host": "clock", "period": 1},
        {"name": "m", "function": "rec_block", "form": "record", "ipar": [1], "out": [1],
         "event_inputs": 2, "feedthrough": false},
        {"name": "i", "function": "rec_block", "form": "record", "ipar": [2], "in": [1]},
        {"name": "n", "function": "rec_block", "form": "record", "ipar": [3], "event_inputs": 2}
      ],
      "links": [{"from": "m:1", "to": "i:1"}],
      "event_links": [{"from": "c1:1", "to": "m:1"}, {"from": "c2:1", "to": "m:2"},
                      {"from": "c1:1", "to": "n:1"}, {"from": "c1:1", "to": "n:2"}]
    })");
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_EQ(bits_of(1, 1), (std::vector<int>{1, 2, 1, 2}));
    EXPECT_EQ(bits_of(2, 1), (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(bits_of(3, 1), (std::vector<int>{3, 3}));
    EXPECT_EQ(s.activations, 4);
}

TEST(ScicosAgreement, NothingRunsAtTheFinalTime) {
    // Ticks at 0, 1, 2 and a dated event at exactly 3 = the final time.
    struct Case {
        const char *final_time;
        std::vector<double> ticks;
    };
    for (const Case &c : {Case{"3", {0, 1, 2}}, Case{"3.0000001", {0, 1, 2, 3}}, Case{"0", {}}}) {
        SCOPED_TRACE(c.final_time);
        clear_calls();
        const RunSummary s = run_json(std::string(R"({
          "simulation": {"final_time": )") + c.final_time + R"(},
          "blocks": [
            {"name": "clk", "host": "clock", "period": 1},
            {"name": "a", "function": "rec_block", "form": "record", "ipar": [1], "event_inputs": 1}
          ],
          "event_links": [{"from": "clk:1", "to": "a:1"}]
        })");
        ASSERT_TRUE(s.ok) << s.error;
        EXPECT_EQ(times_of(1, 1), c.ticks);
        EXPECT_EQ(calls_of(1, 5).size(), 1u);  // the end is still called
    }
}

}  // namespace
}  // namespace vexil::sim::test
