// What checking a diagram costs beside running it: evaluating the file,
// laying out every library block through its catalogue entry and checking
// it, and building the schedule (what `vexil-sim check` does, and `run`
// before it starts), against the run of the same diagram as it stands.
// The QPSK scope example has the most to check (1024-symbol ports, a
// 200-point scope buffer, vector parameters checked entry by entry); the
// QPSK bit-error example is the main job, 10000 frames.
#include <benchmark/benchmark.h>

#include <string>

#include "diagram.h"
#include "engine.h"

namespace {

using namespace vexil::sim;

const char *const kExamples[] = {"qpsk_scope.json", "qpsk_ber.json"};

DiagramSource example(const benchmark::State &state) {
    return read_diagram_file(std::string(VEXIL_SOURCE_DIR) + "/examples/" + kExamples[state.range(0)]);
}

void CheckExample(benchmark::State &state) {
    const DiagramSource source = example(state);
    state.SetLabel(kExamples[state.range(0)]);
    for (auto _ : state) {
        const Diagram diagram = evaluate(source);
        Simulation sim(diagram, RunOptions{});
        benchmark::DoNotOptimize(sim.data_order());
    }
}
BENCHMARK(CheckExample)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The scope draws into its window; nothing is rendered to disk.
void RunExample(benchmark::State &state) {
    const Diagram diagram = evaluate(example(state));
    state.SetLabel(kExamples[state.range(0)]);
    for (auto _ : state) {
        state.PauseTiming();
        Simulation sim(diagram, RunOptions{});
        state.ResumeTiming();
        const RunSummary s = sim.run();
        if (!s.ok) state.SkipWithError(s.error.c_str());
    }
}
BENCHMARK(RunExample)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
