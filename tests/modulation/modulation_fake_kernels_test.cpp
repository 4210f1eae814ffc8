// The companion kernel calls of comp, codinservec, decodvec, gensymb and
// mpskrec: order, arguments, buffers (scratch segments by number), the
// scratch size lent by the host, allocation failure and short segments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "block_harness.h"
#include "recording_companion.h"
#include "vexil_host_control.hpp"

namespace vexil::test {
namespace {

using Calls = std::vector<std::string>;
// Code expected when a block refuses a segment length. It differs from the -16 that the tests
// expect after a failed allocation.
constexpr int kSegmentTooShort = -1;

// The host's counters and error list and the kernel record outlast a single test, so the fixture
// clears them first. Tests that loop over cases and count allocations or errors must repeat the
// reset themselves.
class KernelCalls : public ::testing::Test {
protected:
    void SetUp() override {
        host::reset();
        kernel_calls().clear();
    }
    // A block refused for a short segment reports it once, asks the host
    // for nothing, calls no kernel and writes no output.
    static void expect_refused(const BlockData &b, const char *why) {
        EXPECT_EQ(host::error_codes(), (std::vector<int>{kSegmentTooShort})) << why;
        // Failed attempts are added in, so a block that asks for memory and is turned down does
        // not pass as one that asked for nothing.
        const host::AllocationCounts counts = host::allocation_counts();
        EXPECT_EQ(counts.allocations + counts.failed_allocations, 0) << why;
        EXPECT_TRUE(kernel_calls().empty()) << why;
        EXPECT_EQ(b.out[0], std::vector<double>(b.out[0].size(), kUntouched)) << why;
    }
    // Collects the scratch size seen by each fake at the moment it ran. A test can thus tell that
    // the area was held throughout the chain, which the totals read after the block returns cannot
    // show.
    static std::vector<std::size_t> bytes_held_per_call() {
        std::vector<std::size_t> out;
        for (const KernelCall &c : kernel_calls()) out.push_back(c.bytes_held);
        return out;
    }
};

// ---- comp ---------------------------------------------------------------

TEST_F(KernelCalls, CompWithOneAmplitudeCallsTheCompanion) {
    BlockData b;
    b.in = {{-1, 0, 2}};
    b.rpar = {2.5};
    b.outputs({3});
    call(record_block("comp"), b, VEXIL_JOB_OUTPUTS);
    BufferNames names;
    names.region("u", b.in[0].data(), 3).region("y", b.out[0].data(), 3).region("rpar", b.rpar.data(), 1);
    // The fake copies u to y without scaling, so outputs equal to the inputs show that the values
    // came from the companion. The amplitude 2.5 shows up only in the recorded argument.
    EXPECT_EQ(printed_calls(names), (Calls{"comp_c(3, 2.5, u, y)"}));
    EXPECT_EQ(b.out[0], b.in[0]) << "the companion wrote the outputs";
}

TEST_F(KernelCalls, CompWithAnAmplitudePerEntryCallsNoCompanion) {
    BlockData b;
    b.in = {{-1, 0, 2}};
    b.rpar = {1, 2, 3};
    b.outputs({3});
    call(record_block("comp"), b, VEXIL_JOB_OUTPUTS);
    EXPECT_TRUE(kernel_calls().empty());
    // The block works this case out itself: a negative entry gives minus its amplitude, and zero
    // counts as positive. So -1 gives -1, 0 gives +2 and 2 gives +3.
    EXPECT_EQ(b.out[0], (std::vector<double>{-1, 2, 3}));
}

// ---- codinservec, decodvec ----------------------------------------------

BlockData two_vectors(int k, std::vector<double> a, std::vector<double> b) {
    // k is zero-based: 0 keeps the ports in order and 1 makes the second port the first vector.
    // The output has 8 entries, more than either input used here.
    BlockData d;
    d.ipar = {k};
    d.in = {std::move(a), std::move(b)};
    d.outputs({8});
    return d;
}

// The names hold raw addresses into d, so d must stay alive, with its vectors unresized, until the
// calls have been printed.
BufferNames port_names(BlockData &d) {
    BufferNames names;
    names.region("in1", d.in[0].data(), d.in[0].size())
        .region("in2", d.in[1].data(), d.in[1].size())
        .region("y", d.out[0].data(), d.out[0].size());
    return names;
}

TEST_F(KernelCalls, CodinservecPassesTheChosenFirstVector) {
    // No job test: job 5 calls as well as job 1.
    BlockData d = two_vectors(0, {1, -1}, {1, 1, -1});
    call(record_block("codinservec"), d, VEXIL_JOB_END);
    BlockData e = two_vectors(1, {1, -1}, {1, 1, -1});
    call(record_block("codinservec"), e, VEXIL_JOB_OUTPUTS);
    // Both calls are in the record, but d's names fit only the first one, since the buffers of e
    // are unknown to them. Each entry is therefore read with the names of its own block data.
    const Calls printed = printed_calls(port_names(d));
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(printed[0], "codinser_c(2, 3, in1, in2, y)");
    EXPECT_EQ(printed_calls(port_names(e))[1], "codinser_c(3, 2, in2, in1, y)");
}

TEST_F(KernelCalls, DecodvecPassesTheRatioOfTheLengths) {
    BlockData d = two_vectors(0, {1, -1}, {1, 1, -1, 1, 1, -1, 1});
    call(record_block("decodvec"), d, VEXIL_JOB_STATE_UPDATE);
    // The second argument is the integer quotient of the other length by the chosen one: 7 / 2 = 3
    // here, and 2 / 7 = 0 once the ports are swapped below.
    EXPECT_EQ(printed_calls(port_names(d)), (Calls{"decod_c(2, 3, in1, in2, y)"}));
    kernel_calls().clear();
    BlockData e = two_vectors(1, {1, -1}, {1, 1, -1, 1, 1, -1, 1});
    call(record_block("decodvec"), e, VEXIL_JOB_OUTPUTS);
    EXPECT_EQ(printed_calls(port_names(e)), (Calls{"decod_c(7, 0, in2, in1, y)"}));
}

TEST_F(KernelCalls, DecodvecWithAnEmptyFirstVectorWritesNothing) {
    // With k = 1 the empty second port becomes the first vector. Its length is the divisor of the
    // ratio, so the block has to leave before dividing.
    BlockData d = two_vectors(1, {1, -1}, {});
    call(record_block("decodvec"), d, VEXIL_JOB_OUTPUTS);
    EXPECT_TRUE(kernel_calls().empty());
    EXPECT_EQ(d.out[0][0], kUntouched);
}

TEST_F(KernelCalls, FirstVectorPortOtherThanOneOrTwoDoesNothing) {
    // The record is not cleared inside the loop, so the single check at the end covers both blocks
    // for all three values.
    for (int k : {2, -1, 100}) {
        BlockData d = two_vectors(k, {1}, {1});
        call(record_block("codinservec"), d, VEXIL_JOB_OUTPUTS);
        call(record_block("decodvec"), d, VEXIL_JOB_OUTPUTS);
    }
    EXPECT_TRUE(kernel_calls().empty());
}

// ---- mpskrec -------------------------------------------------------------

// n = 8 samples a call, m = 2 symbols, L = 3, N = 16, F = 4, P = 3, K = 1,
// M = 4, r = 0.5, a = 2.
BlockData receiver(int N = 16, int m = 2) {
    // rpar holds the three filter coefficients, then r and a. z holds 3 entries for each of the
    // two filters and one for each integrator, 3 + 3 + 1 + 1 = 8, which gives the offsets z, z+3,
    // z+6 and z+7 in the expected calls.
    BlockData b;
    b.ipar = {3, N, 4, 3, 1, 4};
    b.rpar = {0.25, 0.5, 0.25, 0.5, 2.0};
    b.in = {{1, 2, 3, 4, 5, 6, 7, 8}, {10, 20, 30, 40, 50, 60, 70, 80}};
    b.z.assign(8, 0.0);
    b.outputs({m});
    return b;
}

// Call this after the block has run, because the scratch address is that of the host's last
// allocation. The area has been returned by then, but only its address is compared. N must be the
// segment length the block was given, or the segment numbers come out wrong.
BufferNames receiver_names(BlockData &b, int N = 16) {
    BufferNames names;
    names.scratch(host::last_allocation(), N, 12).region("z", b.z.data(), b.z.size()).region("y", b.out[0].data(), b.out[0].size());
    return names;
}

TEST_F(KernelCalls, MpskrecRunsTheChainInOrderInTwelveSegments) {
    for (int job : {VEXIL_JOB_OUTPUTS, VEXIL_JOB_REINIT}) {
        host::reset();
        kernel_calls().clear();
        BlockData b = receiver();
        call(record_block("mpskrec"), b, job);
        // The chain reuses segments: filter outputs land in 4 and 10, and the integrators write to
        // 0 and 2. Segment 2 held the first filter's coefficients, so it may be overwritten only
        // after that filter has run. The decision fake then reads the first two samples of each
        // channel: 300 + 1 + 10 = 311 and 300 + 2 + 20 = 322.
        const Calls expected = {
            "convolr_c(8, 3, 16, seg0, seg1, seg2, seg3, seg4, seg5, z)",
            "convolr_c(8, 3, 16, seg6, seg7, seg8, seg9, seg10, seg11, z+3)",
            "intsym_c(8, 4, 3, 0.5, seg4, seg0, z+6)",
            "intsym_c(8, 4, 3, 0.5, seg10, seg2, z+7)",
            "comp_c(8, 2, seg0, seg4)",
            "comp_c(8, 2, seg2, seg10)",
            "sousecht_c(8, 4, 1, seg4, seg0)",
            "sousecht_c(8, 4, 1, seg10, seg2)",
            "demodpsk_c(2, 4, seg0, seg2, y)",
        };
        EXPECT_EQ(printed_calls(receiver_names(b)), expected) << "job " << job;
        // Twelve segments of 16 doubles of 8 bytes make 96 * 16 = 1536 bytes, still held at the
        // ninth call.
        EXPECT_EQ(bytes_held_per_call(), std::vector<std::size_t>(9, 96 * 16));
        // The fakes pass data through, so the decisions show that u1 went to
        // segment 0 and u2 to segment 6.
        EXPECT_EQ(b.out[0], (std::vector<double>{311, 322}));
        const host::AllocationCounts counts = host::allocation_counts();
        EXPECT_EQ(counts.allocations, 1);
        EXPECT_EQ(counts.frees, 1);
        EXPECT_EQ(counts.bytes_held, 0u);
        EXPECT_TRUE(host::error_codes().empty());
    }
}

TEST_F(KernelCalls, MpskrecCopiesTheCoefficientsForBothFilters) {
    BlockData b = receiver();
    call(record_block("mpskrec"), b, VEXIL_JOB_OUTPUTS);
    // A fatal check, because the lines below index the first two calls. The fake takes its copy of
    // the coefficients while it runs; afterwards the segment is overwritten and the area returned.
    ASSERT_GE(kernel_calls().size(), 2u);
    const std::vector<double> h(b.rpar.begin(), b.rpar.begin() + 3);
    EXPECT_EQ(kernel_calls()[0].coefficients, h);
    EXPECT_EQ(kernel_calls()[1].coefficients, h);
}

TEST_F(KernelCalls, MpskrecAllocationFailureWritesNothing) {
    BlockData b = receiver();
    host::fail_next_allocations(1);
    call(record_block("mpskrec"), b, VEXIL_JOB_OUTPUTS);
    EXPECT_TRUE(kernel_calls().empty());
    EXPECT_EQ(host::error_codes(), (std::vector<int>{VEXIL_ERROR_MEMORY}));
    EXPECT_EQ(host::allocation_counts().frees, 0);
    EXPECT_EQ(b.out[0], std::vector<double>(2, kUntouched));
    EXPECT_EQ(b.z, std::vector<double>(8, 0.0));
}

TEST_F(KernelCalls, MpskrecRefusesSegmentsTooShortForItsCopies) {
    struct Case { int N, m; const char *why; };
    // The receiver always has n = 8 and L = 3, so N = 7 fails on the samples alone, and N = 8 with
    // m = 9 on the symbols alone. In the last case 30000000 * 96 = 2880000000 bytes exceeds the
    // largest 32-bit int, 2147483647, so the size must be checked without wrapping.
    const Case cases[] = {{7, 2, "n = 8 samples"}, {2, 2, "L = 3 coefficients"},
                          {8, 9, "m = 9 symbols"}, {-1, 2, "negative length"},
                          {30000000, 2, "area beyond an int of bytes"}};
    for (const Case &c : cases) {
        // Only the host is reset, so that each case sees exactly one error. The kernel record has
        // to stay empty through the refused cases, and the nine calls counted at the end belong to
        // the accepted one.
        host::reset();
        BlockData b = receiver(c.N, c.m);
        call(record_block("mpskrec"), b, VEXIL_JOB_OUTPUTS);
        expect_refused(b, c.why);
    }
    // Exactly enough is fine.
    host::reset();
    BlockData b = receiver(8, 2);
    call(record_block("mpskrec"), b, VEXIL_JOB_OUTPUTS);
    EXPECT_TRUE(host::error_codes().empty());
    EXPECT_EQ(kernel_calls().size(), 9u);
}

TEST_F(KernelCalls, MpskrecIgnoresOtherJobs) {
    // Jobs 1 and 6 are left out, as mpskrec acts on outputs and on reinitialisation.
    for (int job : {0, 2, 3, 4, 5, 9}) {
        BlockData b = receiver();
        call(record_block("mpskrec"), b, job);
        EXPECT_EQ(b.work, nullptr) << job;
        EXPECT_EQ(b.out[0], std::vector<double>(2, kUntouched)) << job;
    }
    EXPECT_TRUE(kernel_calls().empty());
    EXPECT_EQ(host::allocation_counts().allocations, 0);
}

// ---- gensymb -------------------------------------------------------------

// ipar = S, B, M, F, K, L, N, mode
BlockData shaper(std::vector<int> ipar, int nz, std::initializer_list<int> outs) {
    // rpar always has three coefficients, and L in ipar says how many the block uses. nz must
    // cover what the mode keeps in z: a counter plus two memories, the raw symbols, or the block
    // filters' memories.
    BlockData b;
    b.ipar = std::move(ipar);
    b.rpar = {0.5, 0.25, 0.125};
    b.z.assign(static_cast<size_t>(nz), 0.0);
    b.outputs(outs);
    return b;
}

BufferNames shaper_names(BlockData &b, int N = 0, int segments = 0) {
    BufferNames names;
    // N = 0 is for runs in which the block borrows no scratch. Skipping the call leaves addresses
    // to be matched against ports, state and parameters only.
    if (N > 0) names.scratch(host::last_allocation(), N, segments);
    names.region("z", b.z.data(), b.z.size()).region("rpar", b.rpar.data(), b.rpar.size());
    names.region("y1", b.out[0].data(), b.out[0].size());
    if (b.out.size() > 1) names.region("y2", b.out[1].data(), b.out[1].size());
    if (!b.in.empty()) names.region("u", b.in[0].data(), b.in[0].size());
    return names;
}

TEST_F(KernelCalls, GensymbCounterModeEmitsEveryFCalls) {
    // S = 1, B = 1, F = 4, L = 0, z[0] = 4 at start.
    BlockData b = shaper({1, 1, 2, 4, 0, 0, 0, 1}, 1, {1});
    // A counter equal to F makes the next call emit and restarts it at 1. Later calls add one and
    // output 0 until it is 4 again, so symbols appear at calls 1 and 5.
    b.z[0] = 4;
    std::vector<double> outputs, counters;
    for (int k = 0; k < 8; ++k) {
        call(record_block("gensymb"), b, VEXIL_JOB_OUTPUTS);
        outputs.push_back(b.out[0][0]);
        counters.push_back(b.z[0]);
    }
    EXPECT_EQ(outputs, (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(counters, (std::vector<double>{1, 2, 3, 4, 1, 2, 3, 4}));
    // The parentheses matter: they build a list of two equal strings, one genint_c call for each
    // symbol emitted in eight calls.
    EXPECT_EQ(printed_calls(shaper_names(b)), (Calls(2, "genint_c(1, 1, 0, y1)")));
}

TEST_F(KernelCalls, GensymbCounterModeStartingAtZeroEmitsAtTheFifthCall) {
    BlockData b = shaper({1, 1, 2, 4, 0, 0, 0, 1}, 1, {1});
    // From 0 the four calls only bring the counter to 1, 2, 3 and 4. The test against F comes
    // before the increment, so the fifth call is the first to emit.
    for (int k = 0; k < 4; ++k) call(record_block("gensymb"), b, VEXIL_JOB_OUTPUTS);
    EXPECT_TRUE(kernel_calls().empty());
    call(record_block("gensymb"), b, VEXIL_JOB_OUTPUTS);
    EXPECT_EQ(kernel_calls().size(), 1u);
}

TEST_F(KernelCalls, GensymbCounterModePskFiltersBothChannelsInPlace) {
    // S = 1, B = 2, M = 4, F = 2, L = 2; z: counter, 2 + 2 filter memories.
    BlockData b = shaper({1, 2, 4, 2, 0, 2, 0, 7}, 5, {1, 1});
    // The counter starts at F = 2, so the first call emits and the second does not. The filters
    // run in both, on zeros the second time, so that their memories keep moving between symbols.
    // The filter fake writes nothing, which leaves 101 and 201, then 0 and 0, visible at the
    // ports. Mode 7 takes the same path as mode 1.
    b.z[0] = 2;
    call(record_block("gensymb"), b, VEXIL_JOB_OUTPUTS);
    EXPECT_EQ(b.out[0][0], 101);
    EXPECT_EQ(b.out[1][0], 201);
    call(record_block("gensymb"), b, VEXIL_JOB_OUTPUTS);
    EXPECT_EQ(b.out[0][0], 0);
    EXPECT_EQ(b.out[1][0], 0);
    const Calls expected = {
        "genint_c(1, 2, 1, y1)",
        "modpsk_c(1, 4, y1, y1, y2)",
        "nfilter_c(1, 2, y1, rpar, y1, z+1)",
        "nfilter_c(1, 2, y2, rpar, y2, z+3)",
        "nfilter_c(1, 2, y1, rpar, y1, z+1)",
        "nfilter_c(1, 2, y2, rpar, y2, z+3)",
    };
    EXPECT_EQ(printed_calls(shaper_names(b)), expected);
}

TEST_F(KernelCalls, GensymbCounterModeTakesTheSymbolFromTheInput) {
    BlockData b = shaper({0, 2, 8, 1, 0, 0, 0, 1}, 1, {1, 1});
    // S = 0 means that the symbols come from the input port, so no genint_c call may appear. The 3
    // is copied to y1 and modulated there, giving 100 + 3 and 200 + 3.
    b.in = {{3}};
    b.z[0] = 1;
    call(record_block("gensymb"), b, VEXIL_JOB_OUTPUTS);
    EXPECT_EQ(printed_calls(shaper_names(b)), (Calls{"modpsk_c(1, 8, y1, y1, y2)"}));
    EXPECT_EQ(b.out[0][0], 103);
    EXPECT_EQ(b.out[1][0], 203);
}

TEST_F(KernelCalls, GensymbBlockModeWithoutFilterWorksInOutputsAndState) {
    // S = 2, B = 1, F = 3, K = 0, L = 0, N = 0.
    BlockData b = shaper({2, 1, 2, 3, 0, 0, 0, 0}, 2, {6});
    call(record_block("gensymb"), b, VEXIL_JOB_OUTPUTS);
    EXPECT_EQ(printed_calls(shaper_names(b)),
              (Calls{"genint_c(2, 1, 0, y1)", "surecht_c(1, 2, 3, 0, z, y1)"}));
    EXPECT_EQ(b.out[0], (std::vector<double>{1, 1, 1, -1, -1, -1}));
    // The symbols are generated in y1 and copied to z before being spread back over y1. Without a
    // filter z therefore needs S entries, and it keeps the raw symbols 1 and -1 after the call.
    EXPECT_EQ(b.z, (std::vector<double>{1, -1}));
    EXPECT_EQ(host::allocation_counts().allocations, 0);
}

TEST_F(KernelCalls, GensymbBlockModeAntipodalFiltersInSixSegments) {
    // S = 2, B = 1, F = 3, K = 2, L = 2, N = 8, six output samples.
    BlockData b = shaper({2, 1, 2, 3, 2, 2, 8, 0}, 2, {6});
    call(record_block("gensymb"), b, VEXIL_JOB_OUTPUTS);
    // genint_c leaves the symbols in segment 0, while surecht_c reads them from segment 4, so the
    // block copies them in between. The right output values show that this copy happened.
    const Calls expected = {
        "genint_c(2, 1, 0, seg0)",
        "surecht_c(1, 2, 3, 2, seg4, seg0)",
        "convolr_c(6, 2, 8, seg0, seg1, seg2, seg3, seg4, seg5, z)",
    };
    EXPECT_EQ(printed_calls(shaper_names(b, 8, 6)), expected);
    // Six segments of 8 doubles take 48 * 8 = 384 bytes, half of what the two-channel case
    // borrows.
    EXPECT_EQ(bytes_held_per_call(), std::vector<std::size_t>(3, 48 * 8));
    EXPECT_EQ(b.out[0], (std::vector<double>{1, 1, 1, -1, -1, -1}));
    EXPECT_EQ(host::allocation_counts().frees, 1);
    EXPECT_EQ(host::allocation_counts().bytes_held, 0u);
}

TEST_F(KernelCalls, GensymbBlockModePskFiltersInTwelveSegments) {
    // S = 2, B = 2, M = 4, F = 2, K = 1, L = 3, N = 8, four samples a port.
    BlockData b = shaper({2, 2, 4, 2, 1, 3, 8, 0}, 6, {4, 4});
    call(record_block("gensymb"), b, VEXIL_JOB_OUTPUTS);
    // Each channel has six segments of its own, and the second filter's memory starts at z + L =
    // z+3. The symbols 1 and 2 become 101, 102 and 201, 202, and each is held for F = 2 samples.
    const Calls expected = {
        "genint_c(2, 2, 1, seg0)",
        "modpsk_c(2, 4, seg0, seg4, seg10)",
        "surecht_c(1, 2, 2, 1, seg4, seg0)",
        "surecht_c(1, 2, 2, 1, seg10, seg6)",
        "convolr_c(4, 3, 8, seg0, seg1, seg2, seg3, seg4, seg5, z)",
        "convolr_c(4, 3, 8, seg6, seg7, seg8, seg9, seg10, seg11, z+3)",
    };
    EXPECT_EQ(printed_calls(shaper_names(b, 8, 12)), expected);
    EXPECT_EQ(bytes_held_per_call(), std::vector<std::size_t>(6, 96 * 8));
    EXPECT_EQ(b.out[0], (std::vector<double>{101, 101, 102, 102}));
    EXPECT_EQ(b.out[1], (std::vector<double>{201, 201, 202, 202}));
    // Calls 4 and 5 are the two convolr_c calls. All L = 3 coefficients must have reached both
    // filters' segments.
    EXPECT_EQ(kernel_calls()[4].coefficients, b.rpar);
    EXPECT_EQ(kernel_calls()[5].coefficients, b.rpar);
}

TEST_F(KernelCalls, GensymbBlockModeCopiesTheInputSymbols) {
    BlockData b = shaper({0, 1, 2, 2, 0, 1, 4, 0}, 1, {4});
    // The two input symbols set the count passed to surecht_c. Spread over F = 2 samples they fill
    // the segment length of 4 exactly, which must still be accepted.
    b.in = {{-1, 1}};
    call(record_block("gensymb"), b, VEXIL_JOB_OUTPUTS);
    EXPECT_EQ(printed_calls(shaper_names(b, 4, 6)),
              (Calls{"surecht_c(1, 2, 2, 0, seg4, seg0)",
                     "convolr_c(4, 1, 4, seg0, seg1, seg2, seg3, seg4, seg5, z)"}));
    EXPECT_EQ(b.out[0], (std::vector<double>{-1, -1, 1, 1}));
}

TEST_F(KernelCalls, GensymbAllocationFailureWritesNothing) {
    BlockData b = shaper({2, 2, 4, 2, 1, 3, 8, 0}, 6, {4, 4});
    host::fail_next_allocations(1);
    call(record_block("gensymb"), b, VEXIL_JOB_OUTPUTS);
    EXPECT_TRUE(kernel_calls().empty());
    EXPECT_EQ(host::error_codes(), (std::vector<int>{VEXIL_ERROR_MEMORY}));
    EXPECT_EQ(host::allocation_counts().frees, 0);
    EXPECT_EQ(b.out[0], std::vector<double>(4, kUntouched));
    EXPECT_EQ(b.z, std::vector<double>(6, 0.0));
}

TEST_F(KernelCalls, GensymbRefusesSegmentsTooShortForItsCopies) {
    // ipar = S, B, M, F, K, L, N, mode; four output samples.
    struct Case { std::vector<int> ipar; const char *why; };
    // The second to fourth cases each break one limit only. With F = 0 the raised length is 0, so
    // only the check on S = 5 catches N = 4; in the fourth, S * F = 1 and L = 1 fit in 3 and only
    // the 4 output samples do not.
    const Case cases[] = {
        {{2, 2, 4, 2, 0, 3, 3, 0}, "S * F = 4 raised samples"},
        {{4, 1, 2, 1, 0, 5, 4, 0}, "L = 5 coefficients"},
        {{5, 1, 2, 0, 0, 1, 4, 0}, "S = 5 symbols"},
        {{1, 1, 2, 1, 0, 1, 3, 0}, "4 samples copied out"},
        {{1, 1, 2, 1, 0, 1, -2, 0}, "negative length"},
    };
    for (const Case &c : cases) {
        host::reset();
        // rpar has three entries while one case asks for L = 5, so the refusal has to come before
        // coefficients are copied.
        BlockData b = shaper(c.ipar, 6, {4, 4});
        call(record_block("gensymb"), b, VEXIL_JOB_OUTPUTS);
        expect_refused(b, c.why);
    }
}

TEST_F(KernelCalls, GensymbIgnoresOtherJobs) {
    for (int mode : {0, 1}) {
        // Job 6 is in this list although mpskrec acts on it: gensymb works on outputs alone.
        for (int job : {0, 2, 3, 4, 5, 6, 9}) {
            BlockData b = shaper({2, 2, 4, 2, 1, 3, 8, mode}, 7, {4, 4});
            // The counter equals F, so in counter mode a block that missed its job test would emit
            // at once and change z[0].
            b.z[0] = 2;
            call(record_block("gensymb"), b, job);
            EXPECT_EQ(b.work, nullptr);
            EXPECT_EQ(b.out[0], std::vector<double>(4, kUntouched));
            EXPECT_EQ(b.z[0], 2);
        }
    }
    EXPECT_TRUE(kernel_calls().empty());
    EXPECT_EQ(host::allocation_counts().allocations, 0);
}

}  // namespace
}  // namespace vexil::test
