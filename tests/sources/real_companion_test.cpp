// The blocks that call companion kernels, run against the real ones: the
// effects a diagram sees.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "block_harness.h"

namespace vexil::test {
namespace {

TEST(AdditiveNoise, OutputsAreTheInputsPlusTheNoise) {
    auto awgn = record_block("awgn");
    BlockData b;
    b.in = {{1.0, -2.0, 0.5}, {0.0, 3.0, -1.0}};
    b.rpar = {0.0, 0.25};  // no spread, mean 0.25: a plain offset
    b.outputs({3, 3});
    call(awgn, b, VEXIL_JOB_OUTPUTS);
    EXPECT_EQ(b.out[0], (std::vector<double>{1.25, -1.75, 0.75}));
    EXPECT_EQ(b.out[1], (std::vector<double>{0.25, 3.25, -0.75}));

    b.rpar = {1.0, 0.0};
    call(awgn, b, VEXIL_JOB_OUTPUTS);
    EXPECT_NE(b.out[0][0], 1.0);
    EXPECT_NE(b.out[0][1], b.out[0][0] - 3.0);
}

TEST(MaximalLengthSequence, PrimitiveRegisterRepeatsEverySevenChips) {
    // x^3 + x + 1 with three stages: period 2^3 - 1, levels +-1, four of one
    // level and three of the other per period.
    auto genmllsrs = record_block("genmllsrs");
    BlockData b;
    b.ipar = {1, 14, 3, 3};
    b.z = {1.0};
    b.outputs({14});
    call(genmllsrs, b, VEXIL_JOB_OUTPUTS);
    int plus = 0;
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(b.out[0][i], b.out[0][i + 7]);
        EXPECT_TRUE(b.out[0][i] == 1.0 || b.out[0][i] == -1.0);
        plus += b.out[0][i] == 1.0;
    }
    EXPECT_TRUE(plus == 3 || plus == 4);
    std::set<std::vector<double>> windows;
    for (int i = 0; i < 7; ++i)
        windows.insert({b.out[0][i], b.out[0][i + 1], b.out[0][i + 2]});
    EXPECT_EQ(windows.size(), 7u) << "every non-zero 3-chip window once a period";
}

}  // namespace
}  // namespace vexil::test
