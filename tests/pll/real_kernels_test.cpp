// The companion-calling blocks on the real kernels: the arguments they pass
// must mean to the kernels what the blocks intend.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "block_harness.h"
#include "vexil_host_control.hpp"

namespace vexil::test {
namespace {

TEST(PllOnRealKernels, PfdPumpsWhileOnlyTheReferenceHasFired) {
    host::reset();
    BlockData b;
    b.rpar = {2.0, 3.0, 0.5};  // source, sink, leakage for one channel
    b.ipar = {1};
    b.z = {0.0, 0.0};
    b.outputs({1});
    auto pfd = record_block("pfd");
    b.nevprt = 1;  // reference edge: UP high
    call(pfd, b, VEXIL_JOB_OUTPUTS);
    EXPECT_EQ(b.out[0][0], 2.0 + 0.5);
    b.nevprt = 2;  // feedback edge: both high, cleared at once
    call(pfd, b, VEXIL_JOB_OUTPUTS);
    EXPECT_EQ(b.out[0][0], 0.5);
    b.nevprt = 2;  // feedback leads: DOWN high
    call(pfd, b, VEXIL_JOB_OUTPUTS);
    EXPECT_EQ(b.out[0][0], -3.0 + 0.5);
    EXPECT_EQ(host::allocation_counts().bytes_held, 0u);
}

TEST(PllOnRealKernels, FirstOrderMashAveragesItsInputAsBits) {
    host::reset();
    BlockData b;
    b.rpar = {1.0};
    b.ipar = {1, 1, 1};  // auxiliary to output 1, order 1, map -1/+1 to 0/1
    b.z = {0.0, 0.0};
    b.in = {std::vector<double>(8, 0.25)};
    b.outputs({8, 8});
    call(record_block("mash"), b, VEXIL_JOB_OUTPUTS);
    for (double y : b.out[0]) EXPECT_TRUE(y == 0.0 || y == 1.0) << y;
    // Eight samples of 0.25 at levels -1/+1 sum to 2: five ones once mapped.
    EXPECT_EQ(std::accumulate(b.out[0].begin(), b.out[0].end(), 0.0), 5.0);
    EXPECT_EQ(b.z[0], 0.0);
    EXPECT_EQ(b.out[1].back(), b.z[0]);
}

TEST(PllOnRealKernels, VcoNoiseWithNoSpreadAddsTheMean) {
    host::reset();
    BlockData b;
    b.rpar = {0.5, 0.0, 2.0, 1e9, 0, 0, 0.75, 0.0};
    b.ipar = {0, 0, 0, 1};
    b.z.assign(7, 0.0);
    b.in = {{1.0}, {1.0}};
    b.outputs({1});
    call(record_block("vco"), b, VEXIL_JOB_OUTPUTS);
    EXPECT_EQ(b.z[1], 0.75 + 2.0);
}

}  // namespace
}  // namespace vexil::test
