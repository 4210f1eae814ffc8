// What checking a diagram costs beside running it, and how it grows with
// the diagram: evaluating the file,
// laying out every library block through its catalogue entry and checking
// it, and building the schedule (what `vexil-sim check` does, and `run`
// before it starts), against the run of the same diagram as it stands.
// The QPSK scope example has the most to check (1024-symbol ports, a
// 200-point scope buffer, vector parameters checked entry by entry); the
// QPSK bit-error example is the main job, 10000 frames.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "diagram.h"
#include "diagram_reader.h"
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

// Checking grows with the diagram, never faster: a chain of n gains behind
// a clocked delay, its links written from the last to the first (the order
// that made passes repeated until nothing changes cost n^2), and a context of
// n variables each defined by the one before.  Parsing the text is part of
// the check, as it is for `vexil-sim check`.
std::string chain_diagram(std::int64_t n) {
    std::string blocks = R"({"name": "clk", "host": "clock", "period": 1}, {"name": "k", "host": "constant", "value": 1},
        {"name": "d", "host": "delay", "size": 1, "event_inputs": 1})";
    std::string links;
    for (std::int64_t i = 0; i < n; ++i) {
        blocks += R"(, {"name": "g)" + std::to_string(i) + R"(", "host": "gain", "gain": 2})";
        const std::string from = i == 0 ? "d" : "g" + std::to_string(i - 1);
        links = R"({"from": ")" + from + R"(:1", "to": "g)" + std::to_string(i) + R"(:1"}, )" + links;
    }
    return R"({"simulation": {"final_time": 1}, "blocks": [)" + blocks + "], \"links\": [" + links +
           R"({"from": "k:1", "to": "d:1"}], "event_links": [{"from": "clk:1", "to": "d:1"}]})";
}

std::string context_diagram(std::int64_t n) {
    std::string context = R"("v0": 1)";
    for (std::int64_t i = 1; i < n; ++i)
        context += R"(, "v)" + std::to_string(i) + R"(": "v)" + std::to_string(i - 1) + R"( + 1")";
    return R"({"context": {)" + context +
           R"(}, "simulation": {"final_time": 1}, "blocks": [{"name": "clk", "host": "clock", "period": 1}]})";
}

template <std::string (*Diagram)(std::int64_t)>
void CheckLarge(benchmark::State &state) {
    const std::string text = Diagram(state.range(0));
    for (auto _ : state) {
        const vexil::sim::Diagram diagram = evaluate(diagram_from_text(text, "large.json"));
        Simulation sim(diagram, RunOptions{});
        benchmark::DoNotOptimize(sim.data_order());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(CheckLarge<chain_diagram>)->Name("CheckChain")->RangeMultiplier(10)->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(CheckLarge<context_diagram>)->Name("CheckContext")->RangeMultiplier(10)->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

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
