// A diagram's analyses: probes' records analysed after the run, read by the
// results, combined over replicas, refused when malformed, and drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "analysis_plots.h"
#include "analysis_results.h"
#include "results.h"
#include "sim_support.h"

namespace vexil::sim::test {
namespace {

// A QPSK frame of 8 symbols a tick with 0.1 added to I: an EVM of 10 %.
// A ramp recorded at half-unit ticks: a known histogram and spectrum.
std::string analysed_diagram(const std::string &analyses, const std::string &results) {
    return R"({
      "simulation": { "final_time": 32, "seed": 1 },
      "blocks": [
        { "name": "clk", "host": "clock", "period": 1 },
        { "name": "fast", "host": "clock", "period": 0.5 },
        { "name": "src", "block": "genint", "params": { "n": 8, "bits": 2, "format": 1 } },
        { "name": "mod", "block": "modpsk", "params": { "n": 8, "phases": 4 } },
        { "name": "offset", "host": "constant", "value": { "repeat": 8, "value": 0.1 } },
        { "name": "shifted", "host": "sum" },
        { "name": "rx", "host": "probe", "file": "analysed_rx.csv", "inputs": 2, "event_inputs": 1 },
        { "name": "dc", "host": "constant", "value": 2 },
        { "name": "t", "host": "ramp" },
        { "name": "level", "host": "probe", "file": "analysed_level.csv", "inputs": 2, "event_inputs": 1 },
        { "name": "ticks", "host": "probe", "file": "analysed_ticks.csv", "inputs": 0, "event_inputs": 1 }
      ],
      "links": [
        { "from": "src:1", "to": "mod:1" }, { "from": "mod:1", "to": "shifted:1" },
        { "from": "offset:1", "to": "shifted:2" }, { "from": "shifted:1", "to": "rx:1" },
        { "from": "mod:2", "to": "rx:2" }, { "from": "dc:1", "to": "level:1" }, { "from": "t:1", "to": "level:2" }
      ],
      "event_links": [
        { "from": "clk:1", "to": "src:1" }, { "from": "clk:1", "to": "rx:1" },
        { "from": "fast:1", "to": "level:1" }, { "from": "clk:1", "to": "ticks:1" }
      ],
      "analyses": )" + analyses + R"(,
      "results": )" + results + "}";
}

TEST(AnalysisResults, ResultsReadTheOutputsOfEachKind) {
    const std::string analyses = R"({
        "c": { "analysis": "constellation", "probe": "rx", "input": [1, 2], "ideal": "psk", "points": 4,
               "picture": "analysed_constellation.svg" },
        "s": { "analysis": "psd", "probe": "level", "signal": 1, "window": "rectangular", "segment": 16 },
        "h": { "analysis": "histogram", "probe": "level", "signal": 2, "bins": 4, "range": [0, 32] },
        "p": { "analysis": "phase_noise", "probe": "ticks", "record": "dates", "segment": 8 },
        "ramp": { "analysis": "settling", "probe": "level", "signal": 2, "tolerance": 3, "target": 30 }
    })";
    const std::string results = R"({
        "evm": "c.evm_percent", "symbols": "c.symbols", "dc_power": "s.power", "dc_db": "s.peak_db",
        "dc_at": "s.peak_frequency", "mean_t": "h.mean", "counted": "h.count", "rate": "p.sample_rate",
        "phase": "p.rms_phase", "settled": "ramp.time"
    })";
    const RunSummary s = run_json(analysed_diagram(analyses, results));
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_NEAR(result(s, "evm"), 10.0, 1e-9);
    EXPECT_EQ(result(s, "symbols"), 8.0 * 32);
    // A constant 2 holds a power of 4, all of it at DC; the sample rate
    // comes from the probe's dates (every 0.5): |X₀|²/(fs·N) = 32²/(2·16).
    EXPECT_NEAR(result(s, "dc_power"), 4.0, 1e-12);
    EXPECT_NEAR(result(s, "dc_db"), 10 * std::log10(32.0), 1e-9);
    EXPECT_EQ(result(s, "dc_at"), 0.0);
    // The ramp at 0, 0.5, ..., 31.5.
    EXPECT_NEAR(result(s, "mean_t"), 15.75, 1e-12);
    EXPECT_EQ(result(s, "counted"), 64.0);
    // Ticks of a clock: one a second, and no phase error.
    EXPECT_NEAR(result(s, "rate"), 1.0, 1e-12);
    EXPECT_NEAR(result(s, "phase"), 0.0, 1e-9);
    // The ramp is within 3 of 30 from 27 on (it ends at 31.5).
    EXPECT_EQ(result(s, "settled"), 27.0);
    // Every output reaches the summary, and the picture is written.
    ASSERT_EQ(s.analyses.size(), 5u);
    EXPECT_EQ(s.analyses[0].name, "c");
    EXPECT_EQ(s.analyses[0].outputs.size(), analysis_outputs("constellation")->size());
    ASSERT_EQ(s.pictures.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(s.pictures[0]));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(s.pictures[0]).replace_extension(".svg")));
}

TEST(AnalysisResults, ReplicasAddCountsAndAverageMeasures) {
    Diagram d = diagram_of(analysed_diagram(
        R"({ "c": { "analysis": "constellation", "probe": "rx", "input": [1, 2] } })",
        R"({ "evm": "c.evm_percent", "n": "c.symbols" })"));
    const std::vector<ResultReference> refs = result_references(d);
    ASSERT_EQ(refs.size(), 2u);
    ResultInputs total{0, 0, 1, {10.0, 100.0}};
    combine_into(total, ResultInputs{0, 0, 1, {20.0, 100.0}}, refs);
    combine_into(total, ResultInputs{0, 0, 2, {40.0, 200.0}}, refs);  // two replicas combined already
    EXPECT_EQ(total.runs, 4.0);
    EXPECT_DOUBLE_EQ(total.values[0], (10.0 + 20.0 + 2 * 40.0) / 4);
    EXPECT_EQ(total.values[1], 400.0);
}

TEST(AnalysisResults, MalformedAnalysesAreRefused) {
    const struct {
        const char *analyses, *results, *message;
    } cases[] = {
        {R"({"a": {"analysis": "spectrum", "probe": "rx"}})", "{}", "unknown analysis 'spectrum' (psd, phase_noise"},
        {R"({"a": {"analysis": "psd", "probe": "mod"}})", "{}", "field 'analyses.a.probe': 'mod' is not a probe"},
        {R"({"a": {"analysis": "psd", "probe": "nobody"}})", "{}", "no block named 'nobody'"},
        {R"({"a": {"analysis": "psd"}})", "{}", "field 'analyses.a.probe': missing"},
        {R"({"a": {"analysis": "constellation", "probe": "rx", "signal": [1]}})", "{}", "expected 2 column(s)"},
        {R"({"a": {"analysis": "psd", "probe": "rx", "signal": 1, "input": 1}})", "{}", "not both"},
        {R"({"a": {"analysis": "psd", "probe": "rx", "signal": 0}})", "{}", "counted from 1"},
        {R"({"a": {"analysis": "eye", "probe": "rx"}})", "{}", "samples_per_symbol': missing"},
        {R"({"a": {"analysis": "settling", "probe": "rx"}})", "{}", "tolerance': missing"},
        {R"({"a": {"analysis": "psd", "probe": "rx", "segments": 4}})", "{}", "field 'analyses.a.segments': unknown field"},
        {R"({"a": {"analysis": "psd", "probe": "rx", "band": [2, 1]}})", "{}", "expected [low, high]"},
        {R"({"rx": {"analysis": "psd", "probe": "rx"}})", "{}", "a block has this name already"},
        {R"({"a": {"analysis": "psd", "probe": "rx"}})", R"({"x": "a.evm_percent"})",
         "field 'results.x': a.evm_percent: the psd analysis 'a' gives power, power_db"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.analyses);
        try {
            const Diagram d = diagram_of(analysed_diagram(c.analyses, c.results));
            result_references(d);
            ADD_FAILURE() << "accepted";
        } catch (const DiagramError &e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(AnalysisResults, WhatCannotBeComputedFailsTheRunNamingTheAnalysis) {
    const struct {
        const char *analyses, *message;
    } cases[] = {
        {R"({"a": {"analysis": "psd", "probe": "rx", "signal": 17}})", "the probe 'rx' has 16 column(s), not 17"},
        {R"({"a": {"analysis": "psd", "probe": "rx", "input": 3}})", "the probe 'rx' has 2 input(s), not 3"},
        {R"({"a": {"analysis": "psd", "probe": "level", "segment": 1000}})", "fewer than one segment of 1000"},
        {R"({"a": {"analysis": "psd", "probe": "level", "window": "hamming"}})", "unknown window 'hamming'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.analyses);
        const RunSummary s = run_json(analysed_diagram(c.analyses, "{}"));
        EXPECT_FALSE(s.ok);
        EXPECT_NE(s.error.find("field 'analyses.a': "), std::string::npos) << s.error;
        EXPECT_NE(s.error.find(c.message), std::string::npos) << s.error;
    }
}

TEST(AnalysisResults, PulseShapesAreListItemsOfAnyParameter) {
    const auto diagram = [](const std::string &coefficients) {
        return R"({ "context": { "F": 4 }, "simulation": { "final_time": 1 },
          "blocks": [ { "name": "u", "host": "constant", "value": 1 },
                      { "name": "f", "block": "nfilter",
                        "params": { "taps": 17, "samples": 1, "coefficients": [)" + coefficients + R"(] } } ],
          "links": [ { "from": "u:1", "to": "f:1" } ] })";
    };
    const Diagram d = diagram_of(diagram(R"({"root_raised_cosine": {"rolloff": 0.5, "span": 4, "samples_per_symbol": "F", "gain": 2}})"));
    const std::vector<double> expected = vexil::analyses::root_raised_cosine(0.5, 4, 4);
    ASSERT_EQ(d.blocks[1].rpar.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_DOUBLE_EQ(d.blocks[1].rpar[i], 2 * expected[i]);
    EXPECT_EQ(diagram_of(diagram(R"({"raised_cosine": {"rolloff": 0.25, "span": 4, "samples_per_symbol": 4}})"))
                  .blocks[1].rpar, vexil::analyses::raised_cosine(0.25, 4, 4));
    const struct {
        const char *item, *message;
    } cases[] = {
        {R"({"raised_cosine": {"rolloff": 1.5, "span": 4, "samples_per_symbol": 4}})", "the roll-off lies in [0, 1]"},
        {R"({"raised_cosine": {"rolloff": 0.5, "samples_per_symbol": 4}})", "raised_cosine.span': missing"},
        {R"({"raised_cosine": {"rolloff": 0.5, "span": 4, "samples_per_symbol": 4, "taps": 3}})", "unknown field"},
        {R"({"raised_cosine": {"rolloff": 0.5, "span": 2, "samples_per_symbol": 4}})", "coefficients"},  // 9 taps, not 17
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.item);
        try {
            diagram_of(diagram(c.item));
            ADD_FAILURE() << "accepted";
        } catch (const DiagramError &e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// Every finite point of a window's curves lies inside its bounds.
void expect_inside(const GraphicsWindow &w) {
    for (const GraphicsItem &item : w.items) {
        if (item.kind != GraphicsItem::Kind::curves && item.kind != GraphicsItem::Kind::bars) continue;
        for (std::size_t i = 0; i < item.x.size(); ++i) {
            if (!std::isfinite(item.x[i]) || !std::isfinite(item.y[i])) continue;
            EXPECT_GE(item.x[i], item.bounds[0]);
            EXPECT_LE(item.x[i], item.bounds[2]);
            EXPECT_GE(item.y[i], item.bounds[1]);
            EXPECT_LE(item.y[i], item.bounds[3]);
        }
    }
}

int count_of(const GraphicsWindow &w, GraphicsItem::Kind kind) {
    int n = 0;
    for (const GraphicsItem &item : w.items) n += item.kind == kind;
    return n;
}

TEST(AnalysisPictures, WhatEachPictureDraws) {
    namespace va = vexil::analyses;
    std::vector<double> x(4096);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = std::cos(0.3 * double(i)) + 1.0;
    va::WelchOptions o;
    o.segment = 256;
    const va::Spectrum s = va::welch_psd(x, o);
    for (bool log : {false, true}) {
        const GraphicsWindow w = spectrum_window(s, log, "psd");
        EXPECT_EQ(w.log_flags, log ? "ln" : "nn");
        EXPECT_EQ(w.y_label, "power density (dB/Hz)");
        EXPECT_EQ(count_of(w, GraphicsItem::Kind::grid), 1);
        expect_inside(w);
        // On a logarithmic axis DC has no place.
        if (log) {
            for (const GraphicsItem &item : w.items)
                for (double f : item.x) EXPECT_GT(f, 0.0);
        }
    }

    va::PhaseRecord r{std::vector<double>(4096), 1e6};
    for (std::size_t i = 0; i < r.phase.size(); ++i) r.phase[i] = 0.01 * std::sin(2 * M_PI * 0.1 * double(i));
    va::PhaseNoiseOptions po;
    po.welch.segment = 512;
    const GraphicsWindow pn = phase_noise_window(va::phase_noise(r, po), "pn");
    EXPECT_EQ(pn.log_flags, "ln");
    EXPECT_EQ(pn.items.back().text, "spurs");
    expect_inside(pn);

    // Two-level rectangular pulses, 8 samples a symbol: a wide-open eye.
    std::vector<double> nrz;
    for (int i = 0; i < 64; ++i) nrz.insert(nrz.end(), 8, (i * 37 % 5) < 2 ? 1.0 : -1.0);
    const va::Eye e = va::eye_opening(nrz, 8);
    const GraphicsWindow eye = eye_window(nrz, 8, 0, e, "eye");
    ASSERT_EQ(count_of(eye, GraphicsItem::Kind::density), 1);
    const GraphicsItem &d = eye.items[1];
    EXPECT_EQ(d.z.size(), std::size_t(d.nc) * std::size_t(d.np));
    EXPECT_DOUBLE_EQ(*std::max_element(d.z.begin(), d.z.end()), 1.0);
    expect_inside(eye);

    // Equal axes: the same range on both, in a square frame.
    const auto ideal = va::psk_points(4);
    const std::vector<std::complex<double>> rx{{0.9, 0.6}, {-1.4, 0.7}, {0.7, -0.7}};
    const GraphicsWindow c = constellation_window(rx, ideal, "constellation");
    const auto frame = vexil::host::plot_frame(c);
    EXPECT_EQ(frame[2], frame[3]);
    const auto &b = c.items.back().bounds;
    EXPECT_EQ(b[2] - b[0], b[3] - b[1]);
    EXPECT_GT(b[2], 1.4);  // the farthest symbol inside, with room
    expect_inside(c);

    const GraphicsWindow h = histogram_window(va::histogram(x, 20), "histogram");
    EXPECT_EQ(count_of(h, GraphicsItem::Kind::bars), 1);
    expect_inside(h);
}

}  // namespace
}  // namespace vexil::sim::test
