// What the analyses of a probe's record cost beside the run that recorded
// it: each analysis over 10^6 samples on its own, and the root-raised-cosine
// link run for about 10^6 transmitted samples with its analyses (a
// spectrum of the sent signal, an eye of the received one) and without.
// The analyses should add no more than the run's own time.
#include <benchmark/benchmark.h>

#include <complex>
#include <random>
#include <string>
#include <vector>

#include "analyses.h"
#include "diagram.h"
#include "diagram_reader.h"
#include "engine.h"
#include "fresh_thread.h"

namespace {

namespace va = vexil::analyses;
using namespace vexil::sim;

constexpr std::size_t kSamples = 1 << 20;

std::vector<double> noise(std::size_t n, unsigned seed) {
    std::mt19937_64 g(seed);
    std::normal_distribution<double> d;
    std::vector<double> x(n);
    for (double &v : x) v = d(g);
    return x;
}

void WelchPsd(benchmark::State &state) {
    const std::vector<double> x = noise(kSamples, 1);
    va::WelchOptions o;
    o.segment = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(va::welch_psd(x, o).density.data());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kSamples));
}
BENCHMARK(WelchPsd)->Arg(1024)->Arg(16384)->Unit(benchmark::kMillisecond);

void PhaseNoise(benchmark::State &state) {
    va::PhaseRecord r{noise(kSamples, 2), 1e6};
    va::PhaseNoiseOptions o;
    o.welch.segment = 4096;
    for (auto _ : state) benchmark::DoNotOptimize(va::phase_noise(r, o).integrated);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kSamples));
}
BENCHMARK(PhaseNoise)->Unit(benchmark::kMillisecond);

void EyeOpening(benchmark::State &state) {
    const std::vector<double> x = noise(kSamples, 3);
    for (auto _ : state) benchmark::DoNotOptimize(va::eye_opening(x, 8).opening);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kSamples));
}
BENCHMARK(EyeOpening)->Unit(benchmark::kMillisecond);

void QpskEvm(benchmark::State &state) {
    const std::vector<double> i = noise(kSamples, 4), q = noise(kSamples, 5);
    std::vector<std::complex<double>> rx(kSamples);
    for (std::size_t k = 0; k < kSamples; ++k) rx[k] = {0.1 * i[k] + (k & 1 ? 0.7 : -0.7), 0.1 * q[k] + 0.7};
    const auto ideal = va::psk_points(4);
    for (auto _ : state) benchmark::DoNotOptimize(va::error_vector_magnitude(rx, ideal).rms);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kSamples));
}
BENCHMARK(QpskEvm)->Unit(benchmark::kMillisecond);

// The example at 2048 frames of 512 samples; range(0) 1 keeps its
// analyses, 0 drops them (and the results that read them).
void RrcLinkRun(benchmark::State &state) {
    DiagramSource source = read_diagram_file(std::string(VEXIL_SOURCE_DIR) + "/examples/rrc_link.json");
    if (state.range(0) == 0) {
        source.json.erase("analyses");
        source.json.erase("results");
    } else {
        for (auto &a : source.json["analyses"]) a.erase("picture");
    }
    const Diagram diagram = evaluate(source, {parse_setting("frames=2048")});
    RunOptions o;
    o.output_directory = "/tmp";
    state.SetLabel(state.range(0) ? "with its analyses" : "run alone");
    for (auto _ : state) benchmark::DoNotOptimize(run_on_fresh_thread(diagram, o).ok);
    state.SetItemsProcessed(state.iterations() * 2048 * 512);
}
BENCHMARK(RrcLinkRun)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
