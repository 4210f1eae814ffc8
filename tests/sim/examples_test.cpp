// The example diagrams, run as a user runs them: the QPSK bit-error rate
// against theory, the Chua double scroll, the logistic map's orbits.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "report.h"
#include "sim_support.h"

namespace vexil::sim::test {
namespace {

std::string example(const char *name) { return std::string(VEXIL_SOURCE_DIR) + "/examples/" + name; }

RunOptions library_options(const std::string &subdir) {
    RunOptions o;
    o.output_directory = ::testing::TempDir() + "/" + subdir;
    return o;
}

TEST(Examples, QpskBitErrorRateAgreesWithTheory) {
    // 400 frames of 1024 symbols: 819200 bits a point.  The rate is checked
    // against theory within four standard deviations of the error count
    // (a symbol error often takes both bits, so the count's deviation is
    // taken as 1.5 times the Poisson one).
    SweepOptions o;
    o.variable = "EbN0dB";
    o.values = {0, 3, 6, 8};
    o.settings = {parse_setting("frames=400")};
    o.run = library_options("qpsk");
    const std::vector<SweepRow> rows = run_sweep(read_diagram_file(example("qpsk_ber.json")), o);
    ASSERT_EQ(rows.size(), 4u);
    for (const SweepRow &r : rows) {
        SCOPED_TRACE("Eb/N0 = " + std::to_string(r.value) + " dB");
        ASSERT_TRUE(r.summary.ok) << r.summary.error;
        const double bits = result(r.summary, "bits"), theory = result(r.summary, "theory");
        EXPECT_EQ(bits, 2.0 * 1024 * 400);
        const double ebn0 = std::pow(10.0, r.value / 10.0);
        const double p = 0.5 * std::erfc(std::sqrt(ebn0));
        EXPECT_NEAR(theory, (3 * p - 2 * p * p) / 2, 1e-15);
        const double expected = theory * bits;
        EXPECT_NEAR(result(r.summary, "errors"), expected, 4 * 1.5 * std::sqrt(expected));
    }
}

TEST(Examples, SweepPointEqualsTheSameRunAlone) {
    const DiagramSource source = read_diagram_file(example("qpsk_ber.json"));
    SweepOptions o;
    o.variable = "EbN0dB";
    o.values = {2, 4, 5};
    o.threads = 3;
    o.settings = {parse_setting("frames=20")};
    o.run = library_options("qpsk");
    const std::vector<SweepRow> rows = run_sweep(source, o);
    const RunSummary alone = run_on_fresh_thread(
        evaluate(source, {parse_setting("frames=20"), parse_setting("EbN0dB=4")}), o.run);
    ASSERT_TRUE(alone.ok) << alone.error;
    EXPECT_EQ(result(rows[1].summary, "errors"), result(alone, "errors"));
    EXPECT_GT(result(alone, "errors"), 0.0);
}

TEST(Examples, ChuaCircuitTracesTheDoubleScroll) {
    const RunSummary s = run_on_fresh_thread(
        evaluate(read_diagram_file(example("chua.json")), {parse_setting("tf=60")}),
        library_options("chua"));
    ASSERT_TRUE(s.ok) << s.error;
    const auto rows = read_csv(s.probe_files.at(0));
    ASSERT_EQ(rows.size(), 6000u);  // every 0.01 from 0, the final time not included
    int sign_changes = 0;
    double largest = 0.0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        sign_changes += (rows[i][1] > 0) != (rows[i - 1][1] > 0);
        largest = std::max(largest, std::fabs(rows[i][1]));
    }
    EXPECT_GE(sign_changes, 6);  // it visits both scrolls, again and again
    EXPECT_LT(largest, 3.0);
    EXPECT_GT(largest, 1.0);  // beyond the inner segment of the characteristic
}

TEST(Examples, LogisticMapSettlesForSmallMuAndWandersForMuOne) {
    const RunSummary s = run_on_fresh_thread(evaluate(read_diagram_file(example("logistic.json"))),
                                             library_options("logistic"));
    ASSERT_TRUE(s.ok) << s.error;
    const auto orbit = read_csv(s.probe_files.at(0));
    const auto mu = read_csv(s.probe_files.at(1));
    ASSERT_EQ(mu.size(), 1u);
    ASSERT_EQ(mu[0].size(), 302u);
    EXPECT_DOUBLE_EQ(mu[0][1], 0.7);
    EXPECT_DOUBLE_EQ(mu[0][301], 1.0);
    ASSERT_EQ(orbit.size(), 200u);
    double low = 1.0, high = 0.0;
    for (const auto &row : orbit) {
        EXPECT_NEAR(row[1], 1.0 - 1.0 / (4 * 0.7), 1e-9);  // fixed point of 2.8 x (1 - x)
        low = std::min(low, row[301]);
        high = std::max(high, row[301]);
    }
    EXPECT_LT(low, 0.05);  // mu = 1: the chaotic orbit covers (0, 1)
    EXPECT_GT(high, 0.95);
}

TEST(Examples, SynthesizerLocksAtNTimesTheReference) {
    const RunSummary s = run_on_fresh_thread(evaluate(read_diagram_file(example("pll_synth.json"))),
                                             library_options("pll"));
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_NEAR(result(s, "f_vco"), result(s, "f_target"), 0.01);
    // Locked well before the end: the control no longer moves.
    const auto rows = read_csv(s.probe_files.at(0));
    ASSERT_EQ(rows.size(), 300u);
    for (std::size_t k = 200; k < rows.size(); ++k) EXPECT_NEAR(rows[k][1], 0.5, 0.005) << "t = " << rows[k][0];
}

TEST(Examples, Qam16NearestLevelDecisionMeetsTheoryWhereTruncationFloors) {
    // 819200 bits at 10 dB: about 1900 errors after rounding, the rate
    // checked within four standard deviations of the count (1.3 times the
    // Poisson one: an error costs one bit or two).
    const RunSummary s = run_on_fresh_thread(evaluate(read_diagram_file(example("qam16_ber.json"))),
                                             library_options("qam16"));
    ASSERT_TRUE(s.ok) << s.error;
    const double bits = result(s, "bits");
    EXPECT_EQ(bits, 4.0 * 1024 * 200);
    const double expected = result(s, "theory") * bits;
    EXPECT_NEAR(result(s, "ber_rounded") * bits, expected, 4 * 1.3 * std::sqrt(expected));
    EXPECT_GT(result(s, "ber_truncated"), 0.15);
}

TEST(Examples, QpskScopeRendersItsWindow) {
    RunOptions o = library_options("scope");
    o.graphics_directory = o.output_directory + "/pictures";
    const RunSummary s = run_on_fresh_thread(
        evaluate(read_diagram_file(example("qpsk_scope.json")), {parse_setting("frames=20")}), o);
    ASSERT_TRUE(s.ok) << s.error;
    ASSERT_EQ(s.pictures, (std::vector<std::string>{o.graphics_directory + "/window-1.png"}));
    EXPECT_TRUE(std::filesystem::exists(s.pictures[0]));
    EXPECT_TRUE(std::filesystem::exists(o.graphics_directory + "/window-1.svg"));
    EXPECT_TRUE(s.warnings.empty());
}

TEST(Examples, QpskConstellationsMeetTheirEvmAndSymbolErrorRate) {
    const RunSummary s = run_on_fresh_thread(evaluate(read_diagram_file(example("qpsk_constellation.json"))),
                                             library_options("constellation"));
    ASSERT_TRUE(s.ok) << s.error;
    // 10240 symbols: the EVM within a few per cent of sqrt(2)·sigma.
    for (const char *db : {"6dB", "12dB"})
        EXPECT_NEAR(result(s, std::string("evm_") + db) / result(s, std::string("evm_") + db + "_theory"), 1.0, 0.03) << db;
    const double expected = result(s, "ser_6dB_theory") * 10240;
    EXPECT_NEAR(result(s, "ser_6dB") * 10240, expected, 4 * std::sqrt(expected));
    EXPECT_GT(result(s, "ser_6dB"), result(s, "ber_6dB"));  // a symbol error costs 1 or 2 of its 2 bits
    ASSERT_EQ(s.pictures.size(), 2u);
    for (const std::string &p : s.pictures) EXPECT_TRUE(std::filesystem::exists(p)) << p;
}

TEST(Examples, RootRaisedCosineLinkMeetsItsSpectrumAndOpensItsEye) {
    const RunSummary s = run_on_fresh_thread(evaluate(read_diagram_file(example("rrc_link.json"))),
                                             library_options("rrc"));
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_NEAR(result(s, "flat_db"), result(s, "flat_db_theory"), 0.2);
    EXPECT_NEAR(result(s, "edge_db"), result(s, "edge_db_theory"), 0.4);
    EXPECT_NEAR(result(s, "power") / result(s, "power_theory"), 1.0, 0.02);
    // Two root raised cosines of 8 symbols: a raised cosine's eye, within
    // the truncation's few per cent of its ideal opening.
    EXPECT_NEAR(result(s, "eye_opening"), 2.0, 0.1);
    EXPECT_GT(result(s, "eye_width"), 0.5);
    EXPECT_LT(result(s, "eye_width"), 1.0);
    EXPECT_EQ(s.pictures.size(), 2u);
}

TEST(Examples, FractionalNSynthesizerLocksShapesItsNoiseAndShowsSpursOfASimpleFraction) {
    const DiagramSource source = read_diagram_file(example("frac_n_synth.json"));
    const RunSummary shaped = run_on_fresh_thread(evaluate(source), library_options("frac_n"));
    ASSERT_TRUE(shaped.ok) << shaped.error;
    EXPECT_NEAR(result(shaped, "f_vco") / result(shaped, "f_target"), 1.0, 0.002);
    EXPECT_NEAR(result(shaped, "f_divided"), 1.0, 1e-6);  // one edge a reference period
    EXPECT_LT(result(shaped, "lock_time"), 100.0);
    // Third order: the quantisation noise pushed far from the carrier.
    EXPECT_GT(result(shaped, "level_far_dBc") - result(shaped, "level_near_dBc"), 20.0);
    // The VCO's spectrum peaks at the synthesized frequency, to a bin.
    EXPECT_NEAR(result(shaped, "vco_peak"), result(shaped, "f_target"), 200.0 / 4096);
    EXPECT_EQ(shaped.pictures.size(), 2u);

    // A quarter at first order: the divider's pattern repeats every four
    // periods, a spur at a quarter of the reference.
    const RunSummary spurs = run_on_fresh_thread(
        evaluate(source, {parse_setting("alpha=0.25"), parse_setting("order=1")}), library_options("frac_n_1"));
    ASSERT_TRUE(spurs.ok) << spurs.error;
    EXPECT_NEAR(result(spurs, "spur_offset"), 0.25, 1e-6);  // a bin of 1/128 of the edges' rate
    EXPECT_GT(result(spurs, "spur_level"), -30.0);
}

}  // namespace
}  // namespace vexil::sim::test
