// vco's frequency noise: one draw per output job, with the spread and mean
// from the parameters, added to the frequency deviation.
#include <gtest/gtest.h>

#include <vector>

#include "block_harness.h"
#include "fake_kernels.h"
#include "vexil_host_control.hpp"

namespace vexil::test {
namespace {

TEST(VcoNoise, OneDrawPerOutputJobAddedToTheDeviation) {
    kernel_calls().clear();
    BlockData b;
    // h, omega0, Kv, step, sat. amplitude, sat. scale, mean, spread.
    b.rpar = {0.5, 0.0, 2.0, 1e9, 0, 0, 0.25, 3.0};
    b.ipar = {0, 0, 0, 1};
    b.z.assign(7, 0.0);
    b.in = {{1.5}, {1.0}};
    b.outputs({1});
    b.event_outputs(2);
    auto vco = record_block("vco");
    call(vco, b, VEXIL_JOB_OUTPUTS);
    ASSERT_EQ(kernel_calls().size(), 1u);
    const KernelCall &c = kernel_calls()[0];
    EXPECT_EQ(c.name, "noiseblk_c");
    EXPECT_EQ(c.ints(), (std::vector<int>{1, 1}));
    EXPECT_EQ(c.reals(), (std::vector<double>{3.0, 0.25}));  // spread, then mean
    const double noise = 0.25 + 0.5 * 3.0;                 // what the fake draws
    EXPECT_EQ(b.z[1], noise + 1.5 * 2.0);
    // No draw on the other jobs, none with the noise switched off.
    call(vco, b, VEXIL_JOB_EVENT_DATES);
    call(vco, b, VEXIL_JOB_STATE_UPDATE);
    b.ipar[3] = 2;
    call(vco, b, VEXIL_JOB_OUTPUTS);
    EXPECT_EQ(kernel_calls().size(), 1u);
    EXPECT_EQ(b.z[1], 3.0);
}

}  // namespace
}  // namespace vexil::test
