// Block calls per second through the scheduler: the QPSK chain of
// examples/qpsk_ber.json with ports of 1 and of 1024 symbols.  With one
// symbol the cost is the scheduler's own; with 1024 it is the blocks'.
// A run of 1024-symbol frames is 2000 of them, so that the run's start
// (jobs 4 and 6, their settling passes) and its results weigh as little
// as in a real link's run (examples/qpsk_ber.json: 10000 frames).
#include <benchmark/benchmark.h>

#include <string>

#include "diagram.h"
#include "diagram_reader.h"
#include "engine.h"

namespace {

using namespace vexil::sim;

void QpskChain(benchmark::State &state) {
    const long symbols = state.range(0);
    const long frames = symbols == 1 ? 100000 : 2000;
    const DiagramSource source =
        read_diagram_file(std::string(VEXIL_SOURCE_DIR) + "/examples/qpsk_ber.json");
    const Diagram diagram = evaluate(source, {Setting{"N", std::to_string(symbols)},
                                              Setting{"frames", std::to_string(frames)}});
    long calls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Simulation sim(diagram, RunOptions{});
        state.ResumeTiming();
        const RunSummary s = sim.run();
        if (!s.ok) state.SkipWithError(s.error.c_str());
        calls += s.block_calls;
    }
    state.counters["block_calls"] = benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kIsRate);
    state.counters["symbols"] = benchmark::Counter(
        static_cast<double>(state.iterations() * frames * symbols), benchmark::Counter::kIsRate);
}
// Two seconds a repetition at least: a run is milliseconds, and fewer runs
// let one busy moment of the machine move the figure.  The machine is
// often shared, so the figure to quote is the median of five repetitions,
// which a busy moment that slows one of them leaves alone; cv says how far
// they spread.
BENCHMARK(QpskChain)
    ->Arg(1)
    ->Arg(1024)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
