// gensymb and mpskrec on the real companion kernels: a QPSK block built by
// the transmitter is decided back into its symbols by the receiver.
#include <gtest/gtest.h>

#include <vector>

#include "block_harness.h"
#include "vexil_host_control.hpp"

namespace vexil::test {
namespace {

TEST(TransmitterReceiver, QpskSymbolsComeBackThroughShapingAndDecision) {
    host::reset();
    const std::vector<double> symbols = {0, 1, 2, 3, 3, 2, 1, 0};
    const int F = 4, n = 32;

    // Symbols from the input, QPSK, F samples a symbol held, an identity
    // shaping filter in block mode with segments of 64.
    BlockData tx;
    tx.ipar = {0, 2, 4, F, 0, 1, 64, 0};
    tx.rpar = {1.0};
    tx.z = {0, 0};
    tx.in = {symbols};
    tx.outputs({n, n});
    call(record_block("gensymb"), tx, VEXIL_JOB_OUTPUTS);
    EXPECT_EQ(tx.out[0][0], tx.out[0][F - 1]) << "each point is held for F samples";

    // Identity matched filter, integrate over each symbol and dump after its
    // last sample, take that sample (K = F - 1), decide on the signs.
    BlockData rx;
    rx.ipar = {1, 64, F, F - 1, F - 1, 4};
    rx.rpar = {1.0, 1.0, 1.0};
    rx.z = {0, 0, 0, 0};
    rx.in = tx.out;
    rx.outputs({8});
    call(record_block("mpskrec"), rx, VEXIL_JOB_OUTPUTS);
    EXPECT_EQ(rx.out[0], symbols);

    const host::AllocationCounts counts = host::allocation_counts();
    EXPECT_EQ(counts.allocations, 2);
    EXPECT_EQ(counts.frees, 2);
    EXPECT_EQ(counts.bytes_held, 0u);
    EXPECT_TRUE(host::error_codes().empty());
}

TEST(TransmitterReceiver, CounterModeEmitsAntipodalSymbolsEveryFCalls) {
    BlockData b;
    b.ipar = {1, 1, 2, 4, 0, 0, 0, 1};
    b.z = {4};
    b.outputs({1});
    std::vector<double> shown;
    for (int k = 0; k < 8; ++k) {
        call(record_block("gensymb"), b, VEXIL_JOB_OUTPUTS);
        shown.push_back(b.out[0][0]);
    }
    for (int k : {0, 4}) EXPECT_TRUE(shown[k] == 1.0 || shown[k] == -1.0) << shown[k];
    for (int k : {1, 2, 3, 5, 6, 7}) EXPECT_EQ(shown[k], 0.0);
    EXPECT_EQ(b.z[0], 4);
}

}  // namespace
}  // namespace vexil::test
