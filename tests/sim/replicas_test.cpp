// Replicas of a diagram: each a run with noise of its own, combined in
// index order, so that the combination and a stopping rule's decision are
// the same for any number of threads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "plot.h"
#include "replicas.h"
#include "sim_support.h"

namespace vexil::sim::test {
namespace {

// A small QPSK link: 32 symbols a frame, noisy enough for a few hundred
// errors a run.
const char *kLink = R"({
  "context": { "N": 32, "frames": 40, "sigma": 0.5 },
  "simulation": { "final_time": "frames - 1", "seed": 3 },
  "blocks": [
    { "name": "clk", "host": "clock", "period": 1 },
    { "name": "src", "function": "genint", "ipar": [ { "repeat": "N", "value": 2 }, { "repeat": "N", "value": 1 } ],
      "z": { "repeat": "N", "value": 0 }, "out": ["N"], "event_inputs": 1, "feedthrough": false },
    { "name": "mod", "function": "modpsk", "ipar": { "repeat": "N", "value": 4 }, "in": ["N"], "out": ["N", "N"] },
    { "name": "chan", "function": "awgn", "rpar": ["sigma", 0], "in": ["N", "N"], "out": ["N", "N"] },
    { "name": "dem", "function": "demodpsk", "ipar": { "repeat": "N", "value": 4 }, "in": ["N", "N"], "out": ["N"] },
    { "name": "ber", "function": "teb2", "ipar": [2, 0], "z": [0, 0], "in": ["N", "N"], "out": [1],
      "event_inputs": 1, "feedthrough": false }
  ],
  "links": [
    { "from": "src:1", "to": "mod:1" }, { "from": "mod:1", "to": "chan:1" }, { "from": "mod:2", "to": "chan:2" },
    { "from": "chan:1", "to": "dem:1" }, { "from": "chan:2", "to": "dem:2" },
    { "from": "src:1", "to": "ber:1" }, { "from": "dem:1", "to": "ber:2" }
  ],
  "event_links": [ { "from": "clk:1", "to": "src:1" }, { "from": "clk:1", "to": "ber:1" } ],
  "report": ["ber"],
  "results": { "errors": "ber.z[0]", "bits": "2*N*ber.z[1]", "ber": "errors/bits" }
})";

// Only the diagram is filled in; the label stays at its default, as these tests never look for it
// in a message.
std::vector<PointWork> one_point() {
    std::vector<PointWork> points(1);
    points[0].diagram = diagram_of(kLink);
    return points;
}

RunOptions quiet_options() {
    RunOptions o;
    o.output_directory = ::testing::TempDir();
    return o;
}

TEST(Replicas, TheCombinationIsTheSameForAnyNumberOfThreads) {
    const std::vector<PointWork> points = one_point();
    // Six replicas, with the empty string meaning no stopping rule, so all six must count.
    const ReplicaSettings six{6, ""};
    const PointOutcome one = run_replicas(points, six, 1, quiet_options())[0];
    // The single-threaded outcome is the reference. Eight threads is more than there are replicas,
    // which covers the case where some threads find no work.
    for (int threads : {2, 4, 8}) {
        const PointOutcome many = run_replicas(points, six, threads, quiet_options())[0];
        EXPECT_EQ(many.replicas_used, 6);
        // Compared exactly, with no tolerance: the combination may not depend on which replica
        // finishes first.
        EXPECT_EQ(many.combined.results, one.combined.results) << threads << " threads";
        // ber is the only block in the diagram's report list, hence index 0.
        EXPECT_EQ(many.combined.reported[0].z, one.combined.reported[0].z) << threads << " threads";
    }
}

TEST(Replicas, EachReplicaHasItsOwnNoiseAndTheCombinationIsTheirSum) {
    const std::vector<PointWork> points = one_point();
    const RunOptions o = quiet_options();
    const RunSummary plain = run_on_fresh_thread(points[0].diagram, o);
    std::vector<double> errors;
    double sum = 0.0;
    for (int r = 0; r < 4; ++r) {
        // The item names point 0 and replica r. Running it directly gives the separate counts from
        // which the combination is checked below.
        const RunSummary s = run_work_item(points[0], WorkItem{0, r}, o);
        ASSERT_TRUE(s.ok) << s.error;
        errors.push_back(result(s, "errors"));
        sum += errors.back();
    }
    EXPECT_EQ(errors[0], result(plain, "errors")) << "replica 0 is the diagram as written";
    // The seed in kLink is fixed, so these counts repeat from run to run. Two different noise
    // sequences could still give the same number of errors, so after a change to the seed, sigma
    // or frames an equality here need not mean shared noise.
    EXPECT_NE(errors[1], errors[0]);
    EXPECT_NE(errors[2], errors[1]);
    const PointOutcome combined = run_replicas(points, ReplicaSettings{4, ""}, 3, o)[0];
    // Error counts are whole numbers, which doubles add exactly, so plain equality holds.
    EXPECT_EQ(result(combined.combined, "errors"), sum);
    EXPECT_EQ(result(combined.combined, "bits"), 4 * result(plain, "bits"));
    // The ratio has to be worked out again from the combined counts. Adding up the four ratios, as
    // is right for errors and bits, would give four times the error rate.
    EXPECT_EQ(result(combined.combined, "ber"), sum / (4 * result(plain, "bits")));
}

TEST(Replicas, AStoppingRuleDecidesOnTheReplicasInIndexOrder) {
    const std::vector<PointWork> points = one_point();
    const RunOptions o = quiet_options();
    // Running totals of the first replicas, one by one, give the index at
    // which the rule first holds.
    const double target = 3.5 * result(run_on_fresh_thread(points[0].diagram, o), "errors");
    int expected = 0;
    // The body uses expected as the replica's index before the loop raises it, so on leaving it
    // holds the number of replicas needed, not the last index.
    for (double total = 0.0; total < target; ++expected)
        total += result(run_work_item(points[0], WorkItem{0, expected}, o), "errors");
    // 50 is the upper bound on replicas, far beyond what the rule should need. The target is a
    // multiple of 0.5, so the six decimals of to_string carry it exactly.
    const ReplicaSettings rule{50, "errors >= " + std::to_string(target)};
    for (int threads : {1, 4, 8}) {
        const PointOutcome out = run_replicas(points, rule, threads, o)[0];
        // With more threads, replicas past the stopping index may already have been started; they
        // must not enter the total or the count.
        EXPECT_EQ(out.replicas_used, expected) << threads << " threads";
        EXPECT_GE(result(out.combined, "errors"), target);
    }
}

TEST(Replicas, ASweepWideRuleEndsTheSweepAtTheFirstPointWhereItHoldsForAnyNumberOfThreads) {
    const DiagramSource source = diagram_from_text(kLink, "link.json");
    SweepOptions o;
    o.variable = "sigma";
    o.values = {0.7, 0.6, 0.5, 0.4, 0.3, 0.2};
    o.run = quiet_options();
    o.replicas = ReplicaSettings{3, ""};
    o.threads = 2;
    const std::vector<SweepRow> all = run_sweep(source, o);
    const double limit = result(all[3].summary, "errors") + 0.5;
    std::size_t first = 0;  // in index order
    while (result(all[first].summary, "errors") >= limit) ++first;
    o.control.stop_sweep = "errors < " + std::to_string(limit);
    for (int threads : {1, 3, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        o.threads = threads;
        const SweepTable table = run_sweep_table(source, o);
        ASSERT_EQ(table.rows.size(), first + 1);
        EXPECT_TRUE(table.cut);
        EXPECT_TRUE(table.partial.empty());
        for (std::size_t i = 0; i <= first; ++i) EXPECT_EQ(table.rows[i].summary.results, all[i].summary.results);
    }
}

// The points' diagrams are evaluated on the sweep's threads, and the one
// refused first in index order names the sweep's error, however many
// threads took part and whichever finished first.
TEST(Replicas, ASweepOfPointsRefusedNamesTheFirstInIndexOrderForAnyNumberOfThreads) {
    const DiagramSource source = diagram_from_text(kLink, "link.json");
    SweepOptions o;
    o.variable = "N";
    o.values = {8, 16, 8, -3, 4, -7, -5, 8};
    o.run = quiet_options();
    for (int threads : {1, 3, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        o.threads = threads;
        try {
            run_sweep(source, o);
            ADD_FAILURE() << "the sweep ran";
        } catch (const DiagramError &e) {
            EXPECT_NE(std::string(e.what()).find("the value -3 is out of range"), std::string::npos) << e.what();
        }
    }
}

// The bookkeeping follows the replicas in flight, not the most a point may
// take: a billion planned replicas over twenty points, decided after a few,
// cost what those few cost.
TEST(Replicas, ABillionPlannedReplicasCostOnlyThoseThatRun) {
    std::vector<PointWork> points;
    for (int p = 0; p < 20; ++p) points.push_back(one_point()[0]);
    const ReplicaSettings rule{1000000000, "errors >= 0"};
    const std::vector<PointOutcome> out = run_replicas(points, rule, 4, quiet_options());
    ASSERT_EQ(out.size(), points.size());
    for (const PointOutcome &o : out) EXPECT_EQ(o.replicas_used, 1);
}

// The hand-out takes the lowest replica index among the points still
// open, then the lowest point, and never hands out a replica restored from
// a journal: the order a one-point-at-a-time scan gives, for patterns of
// restored items that put points ahead of one another.
TEST(Replicas, TheHandOutTakesTheLowestReplicaThenTheLowestPointPastRestoredOnes) {
    const RunSummary outcome = run_work_item(one_point()[0], WorkItem{0, 0}, quiet_options());
    ASSERT_TRUE(outcome.ok) << outcome.error;
    const struct {
        int points, replicas;
        std::vector<WorkItem> restored;
        std::vector<WorkItem> expected;
    } cases[] = {
        {3, 3, {}, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}}},
        {3, 3, {{1, 0}, {1, 1}, {2, 0}}, {{0, 0}, {0, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}}},
        // Restored beyond a gap: replica 0 of point 0 runs, its 1 and 2 never.
        {2, 4, {{0, 1}, {0, 2}, {1, 3}}, {{0, 0}, {1, 0}, {1, 1}, {1, 2}, {0, 3}}},
        // A point restored in full is never visited for work.
        {3, 2, {{0, 0}, {0, 1}, {2, 1}}, {{1, 0}, {2, 0}, {1, 1}}},
        {1, 2, {{0, 0}, {0, 1}}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.points) + " points, " + std::to_string(c.replicas) + " replicas, " +
                     std::to_string(c.restored.size()) + " restored");
        const std::vector<PointWork> points(static_cast<std::size_t>(c.points), one_point()[0]);
        SweepControl control;
        for (const WorkItem &w : c.restored) control.restored.emplace_back(w, outcome);
        ReplicaScheduler scheduler(points, ReplicaSettings{c.replicas, ""}, control);
        std::vector<std::pair<int, int>> order, expected;
        while (auto item = scheduler.next()) order.emplace_back(item->point, item->replica);
        for (const WorkItem &w : c.expected) expected.emplace_back(w.point, w.replica);
        EXPECT_EQ(order, expected);
        EXPECT_FALSE(scheduler.next()) << "an item after the last";
    }
}

TEST(Replicas, AFailedItemStopsTheJobNamingTheReplicaAndTheBlock) {
    std::vector<PointWork> points(1);
    points[0].diagram = diagram_of(R"({
      "simulation": { "final_time": 3 },
      "blocks": [
        { "name": "clk", "host": "clock", "period": 1 },
        { "name": "f", "function": "fake_fail", "form": "record", "rpar": [2], "ipar": [0, -16],
          "event_inputs": 1 }
      ],
      "event_links": [ { "from": "clk:1", "to": "f:1" } ]
    })");
    points[0].label = "EbN0dB=4";
    try {
        run_replicas(points, ReplicaSettings{3, ""}, 2, fake_options());
        FAIL() << "the job went on";
    } catch (const WorkItemError &e) {
        const std::string what = e.what();
        // The text stops before the replica's number, because with two threads either running
        // replica may be the first to fail.
        EXPECT_NE(what.find("point EbN0dB=4, replica "), std::string::npos) << what;
        EXPECT_NE(what.find("block 'f'"), std::string::npos) << what;
    }
}

TEST(Replicas, ARuleThatNamesNoResultIsRefusedBeforeAnythingRuns) {
    // Constructing the scheduler is enough to throw: the misspelt "erors" is caught with no run
    // asked for.
    EXPECT_THROW(ReplicaScheduler(one_point(), ReplicaSettings{5, "erors >= 3"}), DiagramError);
}

// A misspelt name in a rule or a picture is refused before anything runs,
// with the names there are.
TEST(Replicas, RulesAndPicturesListTheNamesThereAre) {
    try {
        ReplicaScheduler(one_point(), ReplicaSettings{5, "erors >= 3"});
        ADD_FAILURE() << "accepted";
    } catch (const DiagramError &e) {
        EXPECT_NE(std::string(e.what()).find("--until \"erors >= 3\": unknown name 'erors' (it may read N, frames, "
                                             "sigma, errors, bits, ber)"),
                  std::string::npos)
            << e.what();
    }
    const struct {
        const char *plot, *message;
    } pictures[] = {
        {R"({ "points": [ { "result": "bre" } ] })", "plot.points[0].result': no result named 'bre' (errors, bits, ber)"},
        {R"({ "points": [ { "result": "ber", "spread": "ber*ratio_sd" } ] })",
         "plot.points[0].spread': unknown name 'ratio_sd' (a spread reads the results: errors, bits, ber)"},
        {R"({ "points": [ { "result": "ber", "spread": "ber*(2" } ] })", "plot.points[0].spread': cannot evaluate"},
    };
    for (const auto &c : pictures) {
        SCOPED_TRACE(c.plot);
        std::string text = kLink;
        text.insert(text.rfind('}'), std::string(R"(, "plot": )") + c.plot);
        const DiagramSource source = diagram_from_text(text, "link.json");
        try {
            plot_spec(source, evaluate(source));
            ADD_FAILURE() << "accepted";
        } catch (const DiagramError &e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// A sweep's picture: what the diagram's plot names must be results.
TEST(SweepPlot, DrawsTheNamedResultsAndRefusesUnknownOnes) {
    std::string text = kLink;
    text.insert(text.rfind('}'), R"(, "plot": { "points": [ { "result": "ber", "spread": "ber/10" } ],
                                           "lines": [ { "result": "errors" } ] })");
    const DiagramSource source = diagram_from_text(text, "link.json");
    const PlotSpec drawing = plot_spec(source, evaluate(source));
    ASSERT_EQ(drawing.points.size(), 1u);
    EXPECT_EQ(drawing.points[0].spread, "ber/10");
    SweepOptions o;
    o.variable = "sigma";
    o.values = {0.4, 0.6};
    o.threads = 2;
    o.run = quiet_options();
    // A folder of its own: the picture is the one thing the writer may leave
    // in it (no temporary of the renderer's, whole or half).
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "sweep_plot_only";
    std::filesystem::remove_all(folder);
    const std::string svg = (folder / "link_plot.svg").string();
    write_sweep_plot(svg, "sigma", run_sweep(source, o), drawing);
    std::ifstream in(svg);
    const std::string picture((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(picture.find("<svg"), std::string::npos);
    std::vector<std::string> left;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"link_plot.svg"});

    std::string wrong = kLink;
    wrong.insert(wrong.rfind('}'), R"(, "plot": { "points": [ { "result": "bre" } ] })");
    const DiagramSource bad = diagram_from_text(wrong, "link.json");
    try {
        plot_spec(bad, evaluate(bad));
        FAIL() << "an unknown result was drawn";
    } catch (const DiagramError &e) {
        EXPECT_NE(std::string(e.what()).find("plot.points[0].result"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace vexil::sim::test
