// Where the simulator schedules as Scilab's Scicos engine does, so that a
// diagram gives the same numbers in both: initial outputs settled by job 6,
// jobs 3 and 2 block by block, no job 2 without state, inherited event
// bits, one activation per event, the merged clocks as one event source
// with Scicos' dates, and a run that ends at the final time.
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
    // Two clocks of their own (Scicos' event-delay clocks) tick together on
    // inputs 1 and 2 of m: two activations, in the order their events were
    // scheduled; one event on both inputs of n is one activation with both
    // bits.  i inherits from m and, as in Scicos, is activated through an
    // event input 1 of its own whichever input of m fired.
    clear_calls();
    const RunSummary s = run_json(R"({
      "simulation": {"final_time": 1.5},
      "blocks": [
        {"name": "c1", "host": "clock", "period": 1, "merged": false},
        {"name": "c2", "host": "clock", "period": 1, "merged": false},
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

TEST(ScicosAgreement, MergedClocksTickingTogetherAreOneActivation) {
    // As Scicos compiles its sampled clocks: c1 every 1 on input 1 of m,
    // c2 and c3 every 2 on its input 2.  At even dates one activation with
    // both bits; a of c1 and b of c2 take their outputs first, then their
    // updates, as the blocks of one activation; i inherits bit 1.
    clear_calls();
    const RunSummary s = run_json(R"({
      "simulation": {"final_time": 4.5},
      "blocks": [
        {"name": "c1", "host": "clock", "period": 1},
        {"name": "c2", "host": "clock", "period": 2},
        {"name": "c3", "host": "clock", "period": 2},
        {"name": "m", "function": "rec_block", "form": "record", "ipar": [1], "z": [0], "out": [1],
         "event_inputs": 2, "feedthrough": false},
        {"name": "i", "function": "rec_block", "form": "record", "ipar": [2], "in": [1]},
        {"name": "a", "function": "rec_block", "form": "record", "ipar": [3], "z": [0], "event_inputs": 1},
        {"name": "b", "function": "rec_block", "form": "record", "ipar": [4], "z": [0], "event_inputs": 1}
      ],
      "links": [{"from": "m:1", "to": "i:1"}],
      "event_links": [{"from": "c1:1", "to": "m:1"}, {"from": "c2:1", "to": "m:2"},
                      {"from": "c3:1", "to": "m:2"}, {"from": "c1:1", "to": "a:1"}, {"from": "c2:1", "to": "b:1"}]
    })");
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_EQ(bits_of(1, 1), (std::vector<int>{3, 1, 3, 1, 3}));
    EXPECT_EQ(times_of(1, 1), (std::vector<double>{0, 1, 2, 3, 4}));
    EXPECT_EQ(bits_of(2, 1), (std::vector<int>{1, 1, 1, 1, 1}));
    EXPECT_EQ(s.activations, 5);
    std::vector<std::pair<int, int>> at_two;
    for (const FakeCall &c : recorded_calls())
        if ((c.id == 3 || c.id == 4) && c.t == 2.0 && (c.flag == 1 || c.flag == 2)) at_two.emplace_back(c.id, c.flag);
    EXPECT_EQ(at_two, (std::vector<std::pair<int, int>>{{3, 1}, {4, 1}, {3, 2}, {4, 2}}));
}

TEST(ScicosAgreement, MergedClocksTickAtScicosDates) {
    // Scicos reads a sampled clock's period and offset as ratios of whole
    // numbers: one kind of clock ticks at start + (k·a)/b, several at
    // (whole number)/L on their common base (a clock linked to nothing is
    // left out).  A clock of its own, or a period that is no such ratio,
    // ticks at start + k·period.  c clocks a, d (where there is one) b.
    struct Case {
        const char *name;
        const char *clocks;
        double (*date)(int k);  // c's tick k
    };
    const Case cases[] = {
        {"one period of 0.005", R"({"name": "c", "host": "clock", "period": 0.005})",
         [](int k) { return k / 200.0; }},
        {"one period of 0.3 from 0.1", R"({"name": "c", "host": "clock", "period": 0.3, "start": 0.1},
                                         {"name": "d", "host": "clock", "period": 0.3, "start": 0.1})",
         [](int k) { return 0.1 + (3.0 * k) / 10.0; }},
        {"another kind linked to nothing", R"({"name": "c", "host": "clock", "period": 0.3, "start": 0.1},
                                             {"name": "e", "host": "clock", "period": 0.2})",
         [](int k) { return 0.1 + (3.0 * k) / 10.0; }},
        {"two kinds", R"({"name": "c", "host": "clock", "period": 0.3, "start": 0.1},
                         {"name": "d", "host": "clock", "period": 0.2})",
         [](int k) { return (1.0 + 3.0 * k) / 10.0; }},
        {"a clock of its own", R"({"name": "c", "host": "clock", "period": 0.005, "merged": false})",
         [](int k) { return k * 0.005; }},
        {"a period no ratio", R"({"name": "c", "host": "clock", "period": "2*pi/100"},
                                {"name": "d", "host": "clock", "period": 0.2})",
         [](int k) { return k * (2 * M_PI / 100); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clear_calls();
        const bool has_d = std::string(c.clocks).find("\"d\"") != std::string::npos;
        const RunSummary s = run_json(std::string(R"({
          "simulation": {"final_time": 3},
          "blocks": [)") + c.clocks + R"(,
            {"name": "a", "function": "rec_block", "form": "record", "ipar": [1], "event_inputs": 1},
            {"name": "b", "function": "rec_block", "form": "record", "ipar": [2], "event_inputs": 1}
          ],
          "event_links": [{"from": "c:1", "to": "a:1"}, {"from": ")" + (has_d ? "d" : "c") + R"(:1", "to": "b:1"}]
        })");
        ASSERT_TRUE(s.ok) << s.error;
        const std::vector<double> ticks = times_of(1, 1);
        ASSERT_GT(ticks.size(), 9u);
        for (std::size_t k = 0; k < ticks.size(); ++k) ASSERT_EQ(ticks[k], c.date(static_cast<int>(k))) << "tick " << k;
        EXPECT_GE(c.date(static_cast<int>(ticks.size())), 3.0);  // no tick missing before the end
    }
}

TEST(ScicosAgreement, MergedClocksTickAfterTheEventsOthersDateForThatInstant) {
    // Scicos dates its sampled clocks' next tick after every block of the
    // activation has dated its events, and their first tick after every
    // block's first events: at t = 1, a's delay of 1 reaches input 2 of m
    // before the clock's tick reaches input 1; at t = 0 so does f's first
    // event.  A clock of its own dates its next tick as it fires, and its
    // first in the file's order.
    struct Case {
        bool merged;
        std::vector<int> bits;
    };
    for (const Case &c : {Case{true, {2, 1, 2, 1}}, Case{false, {1, 2, 1, 2}}}) {
        SCOPED_TRACE(c.merged ? "merged" : "a clock of its own");
        clear_calls();
        const RunSummary s = run_json(std::string(R"({
          "simulation": {"final_time": 1.5},
          "blocks": [
            {"name": "clk", "host": "clock", "period": 1, "merged": )") + (c.merged ? "true" : "false") + R"(},
            {"name": "a", "function": "rec_block", "form": "record", "ipar": [1], "rpar": [1],
             "event_inputs": 1, "event_outputs": 1},
            {"name": "f", "function": "rec_block", "form": "record", "ipar": [2], "event_outputs": 1,
             "firing": [0]},
            {"name": "m", "function": "rec_block", "form": "record", "ipar": [3], "event_inputs": 2}
          ],
          "event_links": [{"from": "clk:1", "to": "a:1"}, {"from": "clk:1", "to": "m:1"},
                          {"from": "a:1", "to": "m:2"}, {"from": "f:1", "to": "m:2"}]
        })");
        ASSERT_TRUE(s.ok) << s.error;
        EXPECT_EQ(bits_of(3, 1), c.bits);
        EXPECT_EQ(times_of(3, 1), (std::vector<double>{0, 0, 1, 1}));
    }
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
