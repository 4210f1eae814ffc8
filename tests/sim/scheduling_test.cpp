// The scheduler: job order within an activation, event bits, inheritance,
// event dates in both calling forms, errors that stop a run, host blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "sim_support.h"
#include "vexil_types.h"

namespace vexil::sim::test {
namespace {

// One recorded call reduced to who was called and for which job. As these tests use it, flag 1
// computes outputs, 3 dates events and 2 updates the state.
struct Job {
    int id, flag;
    // Needed to compare whole vectors of jobs in one EXPECT_EQ.
    bool operator==(const Job &o) const { return id == o.id && flag == o.flag; }
};
// Lets a failed comparison print its jobs as (id,flag) pairs instead of raw bytes.
std::ostream &operator<<(std::ostream &s, const Job &j) { return s << "(" << j.id << "," << j.flag << ")"; }

TEST(Scheduling, ActivationRunsOutputsThenEventDatesThenUpdatesInDataOrder) {
    // b reads a directly, so a's jobs come first although b is declared first.
    clear_calls();
    // With a period of 1 and an end at 1.5 the clock ticks at 0 and 1, giving the two activations
    // expected below. b has no event input and runs because a, which it reads, does.
    const RunSummary s = run_json(R"({
      "simulation": {"final_time": 1.5},
      "blocks": [
        {"name": "b", "function": "rec_block", "form": "record", "ipar": [2], "z": [0], "in": [1], "out": [1]},
        {"name": "a", "function": "rec_block", "form": "record", "ipar": [1], "z": [0], "out": [1],
         "event_inputs": 1, "event_outputs": 1, "feedthrough": false},
        {"name": "clk", "host": "clock", "period": 1}
      ],
      "links": [{"from": "a:1", "to": "b:1"}],
      "event_links": [{"from": "clk:1", "to": "a:1"}]
    })");
    ASSERT_TRUE(s.ok) << s.error;
    std::vector<Job> jobs;
    for (const FakeCall &c : recorded_calls()) jobs.push_back({c.id, c.flag});
    // Both outputs come first, a's before b's, then job 3 for a alone, which has the only event
    // output, then both updates. An update made before b's output could change what b reads within
    // the same activation.
    const std::vector<Job> activation = {{1, 1}, {2, 1}, {1, 3}, {1, 2}, {2, 2}};
    // Jobs 4 and 6 run for both blocks before the first activation, job 5 for both after the last.
    std::vector<Job> expected = {{1, 4}, {2, 4}, {1, 6}, {2, 6}};
    expected.insert(expected.end(), activation.begin(), activation.end());  // t = 0
    expected.insert(expected.end(), activation.begin(), activation.end());  // t = 1
    expected.insert(expected.end(), {{1, 5}, {2, 5}});
    EXPECT_EQ(jobs, expected);
    for (const FakeCall &c : calls_of(1, 1)) EXPECT_EQ(c.nevprt, 1);
    for (const FakeCall &c : calls_of(2, 1)) EXPECT_EQ(c.nevprt, 1);  // inherited: event input 1 of its own
    // a is asked for its event dates at both ticks, although nothing is linked to its event
    // output.
    EXPECT_EQ(times_of(1, 3), (std::vector<double>{0.0, 1.0}));
    EXPECT_EQ(s.activations, 2);
}

TEST(Scheduling, EventsOfOneDateAreOneActivationEachInTheOrderScheduled) {
    // Input 1 every 1, input 2 every 2 from three clocks of their own at once.
    clear_calls();
    const RunSummary s = run_json(R"({
      "simulation": {"final_time": 4.5},
      "blocks": [
        {"name": "c1", "host": "clock", "period": 1, "merged": false},
        {"name": "c2", "host": "clock", "period": 2, "merged": false},
        {"name": "c3", "host": "clock", "period": 2, "merged": false},
        {"name": "m", "function": "rec_block", "form": "record", "ipar": [5], "z": [0], "event_inputs": 2}
      ],
      "event_links": [{"from": "c1:1", "to": "m:1"}, {"from": "c2:1", "to": "m:2"},
                      {"from": "c3:1", "to": "m:2"}]
    })");
    ASSERT_TRUE(s.ok) << s.error;
    std::vector<int> bits;
    for (const FakeCall &c : calls_of(5, 1)) bits.push_back(c.nevprt);
    // At 2 and 4 the ticks of c2 and c3 were scheduled before c1's.
    EXPECT_EQ(bits, (std::vector<int>{1, 2, 2, 1, 2, 2, 1, 1, 2, 2, 1}));
    EXPECT_EQ(times_of(5, 1), (std::vector<double>{0, 0, 0, 1, 2, 2, 2, 3, 4, 4, 4}));
    EXPECT_EQ(calls_of(5, 2).size(), 11u);
}

TEST(Scheduling, BlocksWithoutEventInputsInheritFromWhatDrivesThem) {
    // a (clocked) -> b -> d; c reads only a constant, so it is computed once.
    clear_calls();
    // The clock starts at 0.5, so anything computed at 0 cannot have been triggered by it. d reads
    // both a clocked branch, through b, and a constant one, through c.
    const RunSummary s = run_json(R"({
      "simulation": {"final_time": 3},
      "blocks": [
        {"name": "clk", "host": "clock", "period": 1, "start": 0.5},
        {"name": "k", "host": "constant", "value": [7]},
        {"name": "a", "function": "rec_block", "form": "record", "ipar": [1], "out": [1], "event_inputs": 1},
        {"name": "b", "function": "rec_args", "form": "arglist", "ipar": [2], "in": [1], "out": [1]},
        {"name": "c", "function": "rec_block", "form": "record", "ipar": [3], "in": [1], "out": [1]},
        {"name": "d", "host": "sum", "signs": [1, 1]},
        {"name": "e", "function": "rec_block", "form": "record", "ipar": [4], "in": [1]}
      ],
      "links": [{"from": "a:1", "to": "b:1"}, {"from": "k:1", "to": "c:1"},
                {"from": "b:1", "to": "d:1"}, {"from": "c:1", "to": "d:2"}, {"from": "d:1", "to": "e:1"}],
      "event_links": [{"from": "clk:1", "to": "a:1"}]
    })");
    ASSERT_TRUE(s.ok) << s.error;
    const std::vector<double> ticks = {0.5, 1.5, 2.5};
    EXPECT_EQ(times_of(1, 1), ticks);
    EXPECT_EQ(times_of(2, 1), ticks);
    EXPECT_EQ(times_of(4, 1), ticks);  // through the host sum
    // c's only output job comes at 0, ahead of the first tick: its input never changes, so there
    // is nothing to recompute.
    EXPECT_EQ(times_of(3, 1), (std::vector<double>{0.0}));
    EXPECT_TRUE(calls_of(3, 2).empty());
}

// The clock's period of 10 exceeds the final time of 3, so both dating blocks are asked just once,
// at 0. Their rpar holds two values for three event outputs, which leaves the third date
// unwritten. The listeners' ids tell source and output: 12 hears output 2 of the first block, 23
// output 3 of the second.
TEST(Scheduling, EventDatesFromDelaysAndAbsoluteDatesScheduleOnlyWhatIsValid) {
    // One tick at 0.  rec_block gives delays (0.5, -1, unwritten), rec_args
    // absolute dates (0.25, a past date, unwritten); a firing date of 1.5.
    clear_calls();
    const RunSummary s = run_json(R"({
      "simulation": {"final_time": 3},
      "blocks": [
        {"name": "clk", "host": "clock", "period": 10},
        {"name": "delays", "function": "rec_block", "form": "record", "ipar": [1], "rpar": [0.5, -1],
         "event_inputs": 1, "event_outputs": 3},
        {"name": "dates", "function": "rec_args", "form": "arglist", "ipar": [2], "rpar": [0.25, -3],
         "event_inputs": 1, "event_outputs": 3},
        {"name": "first", "function": "rec_block", "form": "record", "ipar": [3],
         "event_outputs": 1, "firing": [1.5]},
        {"name": "s11", "function": "rec_block", "form": "record", "ipar": [11], "event_inputs": 1},
        {"name": "s12", "function": "rec_block", "form": "record", "ipar": [12], "event_inputs": 1},
        {"name": "s13", "function": "rec_block", "form": "record", "ipar": [13], "event_inputs": 1},
        {"name": "s21", "function": "rec_args", "form": "arglist", "ipar": [21], "event_inputs": 1},
        {"name": "s22", "function": "rec_args", "form": "arglist", "ipar": [22], "event_inputs": 1},
        {"name": "s23", "function": "rec_args", "form": "arglist", "ipar": [23], "event_inputs": 1},
        {"name": "s3", "function": "rec_block", "form": "record", "ipar": [31], "event_inputs": 1}
      ],
      "event_links": [
        {"from": "clk:1", "to": "delays:1"}, {"from": "clk:1", "to": "dates:1"},
        {"from": "delays:1", "to": "s11:1"}, {"from": "delays:2", "to": "s12:1"},
        {"from": "delays:3", "to": "s13:1"},
        {"from": "dates:1", "to": "s21:1"}, {"from": "dates:2", "to": "s22:1"},
        {"from": "dates:3", "to": "s23:1"}, {"from": "first:1", "to": "s3:1"}]
    })");
    ASSERT_TRUE(s.ok) << s.error;
    // The delay of 0.5 counts from the tick at 0.
    EXPECT_EQ(times_of(11, 1), (std::vector<double>{0.5}));
    EXPECT_EQ(times_of(21, 1), (std::vector<double>{0.25}));
    // This event comes from the diagram's firing list: the block has no event input and needs no
    // activation to set it off.
    EXPECT_EQ(times_of(31, 1), (std::vector<double>{1.5}));
    // A negative delay, a date already past and an unwritten date must all schedule nothing,
    // without making the run fail.
    for (int id : {12, 13, 22, 23}) EXPECT_TRUE(calls_of(id, 1).empty()) << "block " << id;
    // Every call saw the current time, through both forms.
    for (const FakeCall &c : recorded_calls()) EXPECT_EQ(c.t, c.host_t);
}

TEST(Scheduling, BlockErrorStopsTheRunNamingBlockCodeAndMeaning) {
    const struct {
        int code;
        const char *message;
    } cases[] = {
        {VEXIL_ERROR_MEMORY, "block 'f' (fake_fail) reported error -16: the host had no memory "
                             "for its scratch area (t = 3, job 1)"},
        {VEXIL_ERROR_PARAMETER, "block 'f' (fake_fail) reported error -1: its parameters, states "
                                "or port sizes do not fit its record, and it wrote nothing (t = 3, "
                                "job 1)"},
        {-7, "block 'f' (fake_fail) reported error -7: a code the block library does not define "
             "(t = 3, job 1)"},
    };
    for (const auto &c : cases) {
        const RunSummary s = run_json(R"({
          "simulation": {"final_time": 10},
          "blocks": [
            {"name": "clk", "host": "clock", "period": 1},
            {"name": "f", "function": "fake_fail", "form": "record", "rpar": [2.5],
             "ipar": [9, )" + std::to_string(c.code) + R"(], "event_inputs": 1}
          ],
          "event_links": [{"from": "clk:1", "to": "f:1"}]
        })");
        EXPECT_FALSE(s.ok);
        EXPECT_NE(s.error.find(c.message), std::string::npos) << s.error;
        EXPECT_EQ(s.final_time, 3.0);
        EXPECT_EQ(s.activations, 4);
    }
}

// The block's event output feeds its own event input with a delay of 0, and the firing date of 0
// starts it. Time therefore stays at 0 and the final time can never end the run; only the limit on
// activations at one date does.
TEST(Scheduling, EventsWithNoDelayThatNeverStopAreCutOff) {
    const RunSummary s = run_json(R"({
      "simulation": {"final_time": 1, "max_same_time_activations": 50},
      "blocks": [
        {"name": "loop", "function": "rec_block", "form": "record", "ipar": [1], "rpar": [0],
         "event_inputs": 1, "event_outputs": 1, "firing": [0]}
      ],
      "event_links": [{"from": "loop:1", "to": "loop:1"}]
    })");
    EXPECT_FALSE(s.ok);
    EXPECT_NE(s.error.find("more than 50 activations at t = 0"), std::string::npos) << s.error;
}

TEST(Scheduling, ScratchMemoryKeptPastACallIsReported) {
    const RunSummary s = run_json(R"({
      "simulation": {"final_time": 1},
      "blocks": [{"name": "k", "function": "fake_keep", "form": "record"}]
    })");
    // Kept memory is a warning and not an error: the run still succeeds.
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_EQ(s.warnings,
              (std::vector<std::string>{"64 bytes of host scratch memory were not given back by the blocks"}));
}

// With v = 0.5 the frequency is 100 + 20 * 0.5 = 110 Hz. The first crossing falls at 1/110 s less
// about 0.045 ms for the trapezoidal start, and its event one period h later, near 10.05 ms.
TEST(Scheduling, VcoDatesItsEventsBetweenThePhasesOfTwoActivations) {
    // The library's vco, sampled every h, fires once per cycle of its phase
    // ω t + w h / 2 (trapezoidal start), w = Kv v, ω = ω0 + w.  It dates each
    // crossing from the phase of this activation's output job and the one
    // saved at the previous update job, one period after the crossing: only
    // the order 1, 3, 2 gives these dates.
    const double h = 1e-3, w0 = 2 * M_PI * 100, kv = 2 * M_PI * 20, v = 0.5;
    const RunSummary s = run_json(R"({
      "context": {"h": 1e-3},
      "simulation": {"final_time": 0.2},
      "blocks": [
        {"name": "clk", "host": "clock", "period": "h"},
        {"name": "v", "host": "constant", "value": 0.5},
        {"name": "one", "host": "constant", "value": 1},
        {"name": "osc", "function": "vco", "rpar": ["h", "2*pi*100", "2*pi*20", "2*pi", 0, 0, 0, 0],
         "ipar": [0, 0, 0, 0], "z": {"repeat": 7, "value": 0}, "in": [1, 1], "out": [1],
         "event_inputs": 1, "event_outputs": 2},
        {"name": "ticks", "host": "probe", "file": "vco_ticks.csv", "event_inputs": 1}
      ],
      "links": [{"from": "v:1", "to": "osc:1"}, {"from": "one:1", "to": "osc:2"},
                {"from": "osc:1", "to": "ticks:1"}],
      "event_links": [{"from": "clk:1", "to": "osc:1"}, {"from": "osc:1", "to": "ticks:1"}]
    })");
    ASSERT_TRUE(s.ok) << s.error;
    const auto rows = read_csv(s.probe_files.at(0));
    const double w = kv * v, omega = w0 + w;
    // 0.2 s holds 22 cycles, but the added period h pushes the 22nd event to about 0.20095 s,
    // beyond the end, so 21 rows remain. Being an ASSERT, it also keeps the loop from comparing a
    // wrong set of rows.
    ASSERT_EQ(rows.size(), 21u);  // 110 Hz for 0.2 s, the last one dated past the end
    // Row k belongs to cycle k + 1, and its first column is the time. The tolerance is far below
    // the clock's step of 1 ms, so an event rounded to a tick would fail.
    for (std::size_t k = 0; k < rows.size(); ++k)
        EXPECT_NEAR(rows[k][0], (2 * M_PI * (k + 1) - w * h / 2) / omega + h, 1e-12) << "event " << k;
}

// cnt, next and cnt again form a loop that only the delay makes computable: its output is the
// stored value, and the new sum is taken in at the update. Hence the first tick shows 0 and not 1.
TEST(HostBlocks, CounterGainProductAndProbe) {
    // cnt counts ticks through a unit delay closed by a sum; the probe
    // writes what cnt shows at each tick.
    const RunSummary s = run_json(R"({
      "simulation": {"final_time": 4.5},
      "blocks": [
        {"name": "clk", "host": "clock", "period": 1},
        {"name": "one", "host": "constant", "value": 1},
        {"name": "cnt", "host": "delay", "initial": 0, "event_inputs": 1},
        {"name": "next", "host": "sum"},
        {"name": "v", "host": "constant", "value": [2, 3]},
        {"name": "half", "host": "gain", "gain": 0.5},
        {"name": "w", "host": "constant", "value": [4, -4]},
        {"name": "prod", "host": "product"},
        {"name": "diff", "host": "sum", "signs": [1, -1]},
        {"name": "log", "host": "probe", "file": "counter.csv", "event_inputs": 1}
      ],
      "links": [{"from": "cnt:1", "to": "next:1"}, {"from": "one:1", "to": "next:2"},
                {"from": "next:1", "to": "cnt:1"}, {"from": "cnt:1", "to": "log:1"},
                {"from": "v:1", "to": "half:1"}, {"from": "half:1", "to": "prod:1"},
                {"from": "w:1", "to": "prod:2"}, {"from": "prod:1", "to": "diff:1"},
                {"from": "v:1", "to": "diff:2"}],
      "event_links": [{"from": "clk:1", "to": "cnt:1"}, {"from": "clk:1", "to": "log:1"}],
      "results": {"shown": "cnt.out1[0]", "p0": "prod.out1[0]", "p1": "prod.out1[1]",
                  "d1": "diff.out1[1]", "ticks": "cnt.activations"}
    })");
    ASSERT_TRUE(s.ok) << s.error;
    // Ticks at 0 to 4 show 0 to 4. The last update already stores 5, but the results read the
    // output as last computed.
    EXPECT_EQ(result(s, "shown"), 4.0);
    // Element by element: 2 * 0.5 * 4 = 4 for entry 0, 3 * 0.5 * -4 = -6 for entry 1, and the
    // signed sum then gives -6 - 3 = -9.
    EXPECT_EQ(result(s, "p0"), 4.0);
    EXPECT_EQ(result(s, "p1"), -6.0);
    EXPECT_EQ(result(s, "d1"), -9.0);
    // One more than the value shown, because the tick at 0 is counted too.
    EXPECT_EQ(result(s, "ticks"), 5.0);
    ASSERT_EQ(s.probe_files.size(), 1u);
    std::ifstream csv(s.probe_files[0]);
    std::stringstream text;
    text << csv.rdbuf();
    // The heading counts ports from 1 and entries from 0. cnt and the probe share a tick, and the
    // rows show that the probe records the output from before that tick's update.
    EXPECT_EQ(text.str(), "time,cnt.1[0]\n0,0\n1,1\n2,2\n3,3\n4,4\n");
}

}  // namespace
}  // namespace vexil::sim::test
