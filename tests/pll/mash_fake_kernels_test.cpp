// mash: the kernel chosen by the order, its arguments, the auxiliary buffers
// and the scratch area they need, the optional output mapping, and a
// refused scratch area.
#include <gtest/gtest.h>

#include <vector>

#include "block_harness.h"
#include "fake_kernels.h"
#include "vexil_host_control.hpp"

namespace vexil::test {
namespace {

using Mash = KernelCallTest;

// n = 3 samples; ipar = route, order, offset.
BlockData mash_block(int route, int order, int offset) {
    BlockData b;
    b.rpar = {0.75};
    b.ipar = {route, order, offset};
    // This gives 5, 6 and 7 values, more than the 1, 3 and 6 the orders need. Order 1 relies on
    // the surplus: its kernel is handed &z[1] and the fake adds 1 there.
    b.z.assign(order + 4, 0.0);
    b.in = {{0.5, -1.0, 2.0}};
    b.outputs({3, 3});
    return b;
}

TEST_F(Mash, StateTooShortForTheOrderIsRefused) {
    // Orders 1, 2 and 3 keep 1, 3 and 6 values in z.
    for (int order : {1, 2, 3}) {
        host::reset();
        kernel_calls().clear();
        BlockData b = mash_block(0, order, 0);
        b.z.assign(order == 1 ? 0 : order == 2 ? 2 : 5, 0.0);
        call(record_block("mash"), b, VEXIL_JOB_OUTPUTS);
        EXPECT_EQ(host::error_codes(), (std::vector<int>{VEXIL_ERROR_PARAMETER})) << order;
        EXPECT_TRUE(kernel_calls().empty());
        EXPECT_EQ(b.out[0], std::vector<double>(3, kUntouched));
        EXPECT_EQ(host::allocation_counts().allocations, 0);
    }
}

TEST_F(Mash, KernelArgumentsAndScratchForEachLayout) {
    struct Case { int order, route; size_t scratch_doubles; };
    // Each auxiliary buffer takes n = 3 doubles. Order 1 has one buffer and the others two, and
    // route 1 places the first in output 1. Order 2 on route 0 thus needs 6 doubles, on route 1
    // only 3, and order 1 on route 1 needs no area.
    const Case cases[] = {{1, 1, 0}, {1, 0, 3}, {2, 1, 3}, {2, 0, 6}, {3, 1, 3}, {3, 0, 6}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "order " << c.order << " route " << c.route);
        host::reset();
        kernel_calls().clear();
        BlockData b = mash_block(c.route, c.order, 0);
        call(record_block("mash"), b, VEXIL_JOB_OUTPUTS);
        ASSERT_EQ(kernel_calls().size(), 1u);
        const KernelCall &k = kernel_calls()[0];
        EXPECT_EQ(k.name, "mash" + std::to_string(c.order) + "_c");
        EXPECT_EQ(k.ints(), (std::vector<int>{3}));
        EXPECT_EQ(k.reals(), (std::vector<double>{0.75}));
        EXPECT_EQ(k.buffers()[0], b.in[0].data());
        EXPECT_EQ(k.buffers()[1], &b.z[0]);
        EXPECT_EQ(k.buffers()[2], &b.z[c.order]);
        EXPECT_EQ(k.buffers()[3], b.out[0].data());
        // Recorded while the kernel runs, so the area must exist at that moment; the counts after
        // the job show that it has been given back.
        EXPECT_EQ(k.bytes_held, c.scratch_doubles * sizeof(double));
        // First auxiliary buffer: output 1 or the scratch area; the second
        // (orders 2 and 3) always in the scratch area, after the first.
        EXPECT_EQ(k.buffers()[4] == b.out[1].data(), c.route == 1);
        if (c.order > 1) {
            EXPECT_NE(k.buffers()[5], b.out[1].data());
            if (c.route == 0) {
                EXPECT_EQ(k.buffers()[5], k.buffers()[4] + 3);
            }
        }
        EXPECT_EQ(b.out[1][0], c.route == 1 ? kFakeAux1 : kUntouched);
        EXPECT_EQ(b.out[0], (std::vector<double>{0.5 + c.order, -1.0 + c.order, 2.0 + c.order}));
        const host::AllocationCounts counts = host::allocation_counts();
        EXPECT_EQ(counts.allocations, c.scratch_doubles > 0 ? 1 : 0);
        EXPECT_EQ(counts.frees, counts.allocations);
        EXPECT_EQ(counts.bytes_held, 0u);
        // The fake adds 1 to z[0], so the value 1 means the kernel ran once on the block's own
        // state.
        EXPECT_EQ(b.z[0], 1.0);
    }
}

TEST_F(Mash, OffsetMapsTheMainOutput) {
    BlockData b = mash_block(1, 1, 1);
    b.in = {{-2.0, 0.0, 5.0}};  // the fake gives -1, 1, 6
    call(record_block("mash"), b, VEXIL_JOB_OUTPUTS);
    // The mapping is (offset + y)·0.5: with offset 1 the fake's 6 becomes 3.5, and its -1 becomes
    // 0.
    EXPECT_EQ(b.out[0], (std::vector<double>{0.0, 1.0, 3.5}));
    EXPECT_EQ(b.out[1][0], kFakeAux1);  // the auxiliary output is not mapped
    b = mash_block(1, 1, -3);
    call(record_block("mash"), b, VEXIL_JOB_OUTPUTS);
    EXPECT_EQ(b.out[0], (std::vector<double>{(-3 + 1.5) * 0.5, (-3 + 0.0) * 0.5, (-3 + 3.0) * 0.5}));
}

TEST_F(Mash, RefusedScratchAreaStopsTheJob) {
    BlockData b = mash_block(0, 2, 1);
    host::fail_next_allocations(1);
    call(record_block("mash"), b, VEXIL_JOB_OUTPUTS);
    EXPECT_EQ(host::error_codes(), (std::vector<int>{VEXIL_ERROR_MEMORY}));
    EXPECT_TRUE(kernel_calls().empty());
    EXPECT_EQ(b.out[0], std::vector<double>(3, kUntouched));
    EXPECT_EQ(b.z, std::vector<double>(6, 0.0));
    EXPECT_EQ(host::allocation_counts().frees, 0);
}

TEST_F(Mash, NothingOnOtherJobsOrOutsideItsRange) {
    // Order 3 gives z 7 values, enough for each order tried below, so a short state cannot be what
    // stops the kernel.
    BlockData b = mash_block(0, 3, 1);
    for (int job : {0, 2, 3, 4, 5, 6}) call(record_block("mash"), b, job);
    // Orders outside 1..3, routes other than 0 and 1, and no samples.
    for (std::vector<int> ipar : {std::vector<int>{0, 0, 0}, {0, 4, 0}, {2, 1, 0}, {-1, 2, 0}}) {
        b.ipar = ipar;
        call(record_block("mash"), b, VEXIL_JOB_OUTPUTS);
    }
    // Route and order are valid again, so only the empty input is left as a reason to do nothing.
    // Like the bad orders and routes it is passed over silently, unlike a short state, which
    // reports -1.
    b.ipar = {0, 2, 0};
    b.in = {{}};
    call(record_block("mash"), b, VEXIL_JOB_OUTPUTS);
    EXPECT_TRUE(kernel_calls().empty());
    EXPECT_TRUE(host::error_codes().empty());
    const host::AllocationCounts counts = host::allocation_counts();
    EXPECT_EQ(counts.allocations + counts.failed_allocations, 0);
    EXPECT_EQ(b.out[0], std::vector<double>(3, kUntouched));
}

}  // namespace
}  // namespace vexil::test
