// Every modulation block against records that do not hold what its
// parameters address: each block's sound record runs without an error, and
// each cut of it (an array shorter than its layout, a port missing or too
// small, a length or index out of range, a huge count) is refused: -1
// reported once, no output, state or event date written, no memory asked
// for, no companion kernel called.  Under the sanitizers a cut that reached
// past an array would be reported as well.  Then the companion filters that
// run out of memory: gensymb and mpskrec report -16, write nothing more and
// give their scratch area back.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "block_harness.h"
#include "layout_refusal.h"
#include "recording_companion.h"
#include "vexil_host_control.hpp"

namespace vexil::test {
namespace {

constexpr int kNoMemory = VEXIL_ERROR_MEMORY;

void start_clean() {
    host::reset();
    kernel_calls().clear();
    companion_failure_answers().clear();
}

// A refused block calls no companion kernel either.
RefusalHooks no_kernel_called() {
    RefusalHooks hooks;
    hooks.before = start_clean;
    hooks.after_refusal = [](const RefusalCase &, const Cut &) {
        EXPECT_TRUE(kernel_calls().empty());
    };
    return hooks;
}

// Shorthands for the cuts.
Cut ipar_length(int n) {
    return {"ipar cut", [n](BlockData &b) { b.ipar.resize(static_cast<size_t>(n)); }};
}
Cut rpar_length(int n) {
    return {"rpar cut", [n](BlockData &b) { b.rpar.resize(static_cast<size_t>(n)); }};
}
Cut z_length(int n) {
    return {"z cut", [n](BlockData &b) { b.z.resize(static_cast<size_t>(n)); }};
}
Cut input_length(int port, int n) {
    return {"input shorter", [port, n](BlockData &b) {
                b.in[static_cast<size_t>(port)].resize(static_cast<size_t>(n));
            }};
}
Cut output_length(int port, int n) {
    return {"output shorter", [port, n](BlockData &b) {
                b.out[static_cast<size_t>(port)].resize(static_cast<size_t>(n), kUntouched);
            }};
}
Cut inputs(int count) {
    return {"input port missing",
            [count](BlockData &b) { b.in.resize(static_cast<size_t>(count)); }};
}
Cut outputs(int count) {
    return {"output port missing",
            [count](BlockData &b) { b.out.resize(static_cast<size_t>(count)); }};
}
Cut set_ipar(int at, int value, const char *what) {
    return {what, [at, value](BlockData &b) { b.ipar[static_cast<size_t>(at)] = value; }};
}

BlockData record(std::vector<std::vector<double>> in, std::initializer_list<int> out,
                 std::vector<int> ipar = {}, std::vector<double> rpar = {},
                 std::vector<double> z = {}) {
    BlockData b;
    b.in = std::move(in);
    b.outputs(out);
    b.ipar = std::move(ipar);
    b.rpar = std::move(rpar);
    b.z = std::move(z);
    return b;
}

class LayoutChecks : public ::testing::Test {
protected:
    void SetUp() override { start_clean(); }
};

TEST_F(LayoutChecks, MappersAndDemappers) {
    const std::vector<Cut> mapper_cuts = {ipar_length(1), output_length(0, 1), output_length(1, 1),
                                          outputs(1), outputs(0)};
    const std::vector<Cut> demapper_cuts = {ipar_length(1), input_length(1, 1), inputs(1),
                                            output_length(0, 1), outputs(0)};
    expect_layout_checked({
        {"modpsk", Form::record, {VEXIL_JOB_OUTPUTS, VEXIL_JOB_REINIT},
         [] { return record({{0, 3}}, {2, 2}, {4, 4}); }, mapper_cuts},
        {"modqam", Form::record, {VEXIL_JOB_OUTPUTS, VEXIL_JOB_REINIT},
         [] { return record({{0, 15}}, {2, 2}, {4, 4}); }, mapper_cuts},
        {"modiq", Form::arglist, {VEXIL_JOB_OUTPUTS},
         [] { return record({{1, 2}, {3, 4}}, {2, 2}, {}, {1, 2}); },
         {rpar_length(1), input_length(1, 1), inputs(1), output_length(0, 1), output_length(1, 1),
          outputs(1)}},
        {"demodiq", Form::arglist, {VEXIL_JOB_OUTPUTS},
         [] { return record({{1, 2}, {3, 4}}, {2, 2}, {}, {1, 2}); }, {rpar_length(0)}},
        {"demodpsk", Form::record, {VEXIL_JOB_OUTPUTS},
         [] { return record({{0.7, -0.7}, {-0.7, 0.7}}, {2}, {4, 4}); }, demapper_cuts},
        {"demodqam", Form::record, {VEXIL_JOB_OUTPUTS},
         [] { return record({{-3, 3}, {-3, 3}}, {2}, {4, 4}); }, demapper_cuts},
    }, no_kernel_called());
}

TEST_F(LayoutChecks, SignDecision) {
    // One amplitude for all entries, or one per entry: anything between is
    // short of amplitudes.
    expect_layout_checked({
        {"comp", Form::record, {VEXIL_JOB_OUTPUTS},
         [] { return record({{-1, 0, 2}}, {3}, {}, {1, 2, 3}); },
         {rpar_length(2), output_length(0, 2), outputs(0)}},
        {"comp", Form::record, {VEXIL_JOB_OUTPUTS},
         [] { return record({{-1, 0, 2}}, {3}, {}, {2}); }, {output_length(0, 2), outputs(0)}},
    }, no_kernel_called());
}

TEST_F(LayoutChecks, PackersAndUnpacker) {
    // Two entries: bits (2, 2), symbols a word (3, 3).
    const auto packer = [](std::vector<double> z) {
        return [z] { return record({{1, 2}}, {2}, {2, 2, 3, 3}, {}, z); };
    };
    const auto unpacker = [] {
        BlockData b = record({{57, 5}}, {2}, {2, 2, 3, 3}, {}, {57, 5});
        b.nevprt = 3;
        return b;
    };
    expect_layout_checked({
        {"stockbits", Form::arglist, {VEXIL_JOB_OUTPUTS}, packer({0, 0, 0, 0, 0}),
         {ipar_length(3), z_length(4), output_length(0, 1), outputs(0)}},
        {"stockbit", Form::arglist, {VEXIL_JOB_OUTPUTS}, packer({0, 0, 0, 0}),
         {ipar_length(3), z_length(3), output_length(0, 1), outputs(0)}},
        {"destockbit", Form::arglist, {VEXIL_JOB_OUTPUTS, VEXIL_JOB_STATE_UPDATE}, unpacker,
         {ipar_length(3), z_length(1), output_length(0, 1), outputs(0)}},
    }, no_kernel_called());
}

TEST_F(LayoutChecks, ZeroInsertionHasNothingToRefuse) {
    // Its only lengths are its port sizes: whatever they are, it copies what
    // both hold and zeroes the rest of the output.
    expect_sound_record_accepted({"inserzerovec", Form::record, {VEXIL_JOB_OUTPUTS},
                                  [] { return record({{1, 2, 3}}, {5}); }, {}},
                                 no_kernel_called());
    for (auto sizes : {std::pair{3, 2}, std::pair{0, 2}, std::pair{3, 0}}) {
        BlockData b = record({std::vector<double>(static_cast<size_t>(sizes.first), 7.0)},
                             {sizes.second});
        call(record_block("inserzerovec"), b, VEXIL_JOB_OUTPUTS);
        const double shown = sizes.first > 0 ? 7.0 : 0.0;
        EXPECT_EQ(b.out[0], std::vector<double>(static_cast<size_t>(sizes.second), shown));
    }
    EXPECT_TRUE(host::error_codes().empty());
}

TEST_F(LayoutChecks, CodeInsertionAndRemoval) {
    const std::vector<Cut> port_choice = {
        ipar_length(0), set_ipar(0, 2, "first vector on input 3"),
        set_ipar(0, -1, "first vector on input 0"), set_ipar(0, INT_MIN, "huge port number"),
        inputs(1)};
    std::vector<Cut> insertion = port_choice;
    insertion.push_back(output_length(0, 5));  // 2 x 3 values
    insertion.push_back(outputs(0));
    std::vector<Cut> removal = port_choice;
    removal.push_back(output_length(0, 1));  // 4 / 2 values
    removal.push_back(outputs(0));
    expect_layout_checked({
        {"codinservec", Form::record, {VEXIL_JOB_OUTPUTS, VEXIL_JOB_END},
         [] { return record({{1, -1}, {1, 1, -1}}, {6}, {0}); }, insertion},
        {"codinservec", Form::record, {VEXIL_JOB_OUTPUTS},
         [] { return record({{1, 1, -1}, {1, -1}}, {6}, {1}); }, {output_length(0, 5)}},
        {"decodvec", Form::record, {VEXIL_JOB_OUTPUTS, VEXIL_JOB_STATE_UPDATE},
         [] { return record({{1, -1}, {1, -1, -1, 1}}, {2}, {0}); }, removal},
    }, no_kernel_called());
}

TEST_F(LayoutChecks, ErrorCounters) {
    const auto comparator = [] { return record({{1, 2}, {1, 3}}, {1}, {2, 0}, {}, {0, 0}); };
    expect_layout_checked({
        {"teb", Form::arglist, {VEXIL_JOB_OUTPUTS},
         [] { return record({{0, 1}}, {1}, {}, {}, {0}); },
         {z_length(0), output_length(0, 0), outputs(0)}},
        {"teb2", Form::record, {VEXIL_JOB_OUTPUTS, VEXIL_JOB_STATE_UPDATE}, comparator,
         {ipar_length(1), z_length(1), input_length(1, 1), inputs(1), output_length(0, 0),
          outputs(0)}},
    }, no_kernel_called());
}

// gensymb: ipar = S, B, M, F, K, L, N, mode.
BlockData counter_shaper() {
    // One QPSK symbol a call, F = 2, two taps: z = counter, 2 + 2 memories.
    BlockData b = record({}, {1, 1}, {1, 2, 4, 2, 0, 2, 0, 1}, {0.5, 0.25}, {2, 0, 0, 0, 0});
    return b;
}

BlockData filtering_shaper() {
    // Two QPSK symbols a call, F = 2, two taps, segments of 8.
    return record({}, {4, 4}, {2, 2, 4, 2, 0, 2, 8, 0}, {0.5, 0.25}, {0, 0, 0, 0});
}

BlockData holding_shaper() {
    // Two antipodal symbols a call, F = 3, no filter: z holds the symbols.
    return record({}, {6}, {2, 1, 2, 3, 0, 0, 0, 0}, {}, {0, 0});
}

TEST_F(LayoutChecks, ShapedSymbolGenerator) {
    const Cut no_input_symbol = {"symbols from an input that is not there",
                                 [](BlockData &b) { b.ipar[0] = 0; }};
    expect_layout_checked({
        {"gensymb", Form::record, {VEXIL_JOB_OUTPUTS}, counter_shaper,
         {ipar_length(7), rpar_length(1), z_length(4), outputs(1), outputs(0),
          set_ipar(0, 2, "two symbols into one-sample outputs"),
          set_ipar(0, INT_MAX, "endless symbol count"), set_ipar(5, -1, "negative tap count"),
          set_ipar(5, INT_MAX, "taps beyond the coefficients"), no_input_symbol}},
        {"gensymb", Form::record, {VEXIL_JOB_OUTPUTS},
         [] {
             BlockData b = counter_shaper();
             b.ipar[0] = 0;
             b.in = {{3}};
             return b;
         },
         {input_length(0, 0), inputs(0),
          {"input longer than the outputs", [](BlockData &b) { b.in[0] = {1, 2}; }}}},
        {"gensymb", Form::record, {VEXIL_JOB_OUTPUTS}, filtering_shaper,
         {ipar_length(0), rpar_length(1), z_length(3), output_length(1, 3), outputs(1),
          set_ipar(6, 3, "segment shorter than the raised samples"),
          set_ipar(6, INT_MAX, "scratch area beyond an int of bytes"),
          set_ipar(6, -8, "negative segment length"),
          set_ipar(0, INT_MAX, "endless symbol count"),
          set_ipar(3, -1, "negative samples a symbol"),
          set_ipar(3, INT_MAX, "raised samples beyond an int"),
          set_ipar(0, -1, "no symbols to filter"), set_ipar(5, -1, "negative tap count"),
          set_ipar(5, 9, "taps beyond a segment"), set_ipar(5, 0, "filter without coefficients"),
          no_input_symbol}},
        {"gensymb", Form::record, {VEXIL_JOB_OUTPUTS}, holding_shaper,
         {z_length(1), output_length(0, 5), outputs(0),
          set_ipar(0, INT_MAX, "endless symbol count"),
          set_ipar(3, INT_MAX, "raised samples beyond the output"),
          set_ipar(5, -1, "negative tap count"),
          set_ipar(1, 2, "PSK without a Q output")}},
    }, no_kernel_called());
}

// mpskrec: n = 8 samples, m = 2 symbols, L = 3, N = 16; ipar = L, N, F, P,
// K, M; rpar = h, r, a; z = two filter memories and two integrators.
BlockData receiver() {
    return record({{1, 2, 3, 4, 5, 6, 7, 8}, {8, 7, 6, 5, 4, 3, 2, 1}}, {2}, {3, 16, 4, 3, 1, 4},
                  {0.25, 0.5, 0.25, 0.5, 2.0}, std::vector<double>(8, 0.0));
}

TEST_F(LayoutChecks, MpskReceiver) {
    expect_layout_checked({
        {"mpskrec", Form::record, {VEXIL_JOB_OUTPUTS, VEXIL_JOB_REINIT}, receiver,
         {ipar_length(5), rpar_length(4), z_length(7), input_length(1, 7), inputs(1),
          // 17 symbols read from segments of 16; 9 from 8 samples
          output_length(0, 17), output_length(0, 9), set_ipar(0, -1, "negative tap count"),
          set_ipar(0, 0, "filter without coefficients"),
          set_ipar(0, INT_MAX, "taps beyond the real parameters"),
          set_ipar(0, 4, "L + 2 beyond the real parameters"),
          set_ipar(1, 7, "segment shorter than the samples"),
          set_ipar(1, INT_MAX, "scratch area beyond an int of bytes")}},
    }, no_kernel_called());
}

// ---- companion filters that cannot get their memory --------------------

int calls_of(const char *name) {
    int count = 0;
    for (const KernelCall &c : kernel_calls()) count += c.name == name;
    return count;
}

// The I filter lacks memory, or the I filter runs and the Q filter lacks it.
struct FilterFailure {
    std::vector<int> answers;
    int filters_run;
};
const FilterFailure kFilterFailures[] = {{{1}, 1}, {{0, 1}, 2}};

TEST_F(LayoutChecks, CounterModeStopsAtTheFilterThatLackedMemory) {
    for (const FilterFailure &f : kFilterFailures) {
        SCOPED_TRACE(f.filters_run);
        start_clean();
        BlockData b = counter_shaper();
        companion_failure_answers().assign(f.answers.begin(), f.answers.end());
        call(record_block("gensymb"), b, VEXIL_JOB_OUTPUTS);
        EXPECT_EQ(host::error_codes(), (std::vector<int>{kNoMemory}));
        EXPECT_EQ(calls_of("nfilter_c"), f.filters_run);
        EXPECT_EQ(kernel_calls().back().name, "nfilter_c");
    }
}

// Nothing is copied out of segments the filter never wrote, and the area
// goes back to the host.
void expect_filter_failure_handled(const BlockData &b, const FilterFailure &f) {
    EXPECT_EQ(host::error_codes(), (std::vector<int>{kNoMemory}));
    EXPECT_EQ(calls_of("convolr_c"), f.filters_run);
    EXPECT_EQ(kernel_calls().back().name, "convolr_c") << "no stage after the filter";
    for (const std::vector<double> &out : b.out)
        EXPECT_EQ(out, std::vector<double>(out.size(), kUntouched));
    EXPECT_EQ(b.work, nullptr);
    const host::AllocationCounts counts = host::allocation_counts();
    EXPECT_EQ(counts.allocations, 1);
    EXPECT_EQ(counts.frees, 1);
    EXPECT_EQ(counts.bytes_held, 0u);
}

TEST_F(LayoutChecks, FilteringBlocksGiveBackTheirScratchWhenAFilterLackedMemory) {
    for (const FilterFailure &f : kFilterFailures) {
        SCOPED_TRACE(f.filters_run);
        start_clean();
        BlockData shaper = filtering_shaper();
        companion_failure_answers().assign(f.answers.begin(), f.answers.end());
        call(record_block("gensymb"), shaper, VEXIL_JOB_OUTPUTS);
        expect_filter_failure_handled(shaper, f);

        start_clean();
        BlockData rx = receiver();
        companion_failure_answers().assign(f.answers.begin(), f.answers.end());
        call(record_block("mpskrec"), rx, VEXIL_JOB_OUTPUTS);
        expect_filter_failure_handled(rx, f);
    }
}

}  // namespace
}  // namespace vexil::test
