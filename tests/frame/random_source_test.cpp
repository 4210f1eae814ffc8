// The shared random source as blocks see it: genint with one unsigned 15-bit
// entry shows every raw draw.
#include <gtest/gtest.h>

#include <thread>

#include "block_harness.h"
#include "vexil_common/integers.h"

namespace vexil::test {
namespace {

// One entry of format 1 with 15 bits: the output is the raw draw.
BlockData raw_draw_source() {
    BlockData b;
    b.ipar = {15, 1};
    b.z = {0.0};
    b.outputs({1});
    return b;
}

double draw_through_genint(BlockData &b, int job) {
    call(record_block("genint"), b, job);
    call(record_block("genint"), b, VEXIL_JOB_OUTPUTS);
    return b.out[0][0];
}

// The reference sequence from state 1.
std::vector<int> reference_draws(int count) {
    std::vector<int> v;
    uint32_t s = 1;
    for (int i = 0; i < count; ++i) {
        s = s * 214013u + 2531011u;
        v.push_back(static_cast<int>((s >> 16) & 0x7FFF));
    }
    return v;
}

TEST(RandomSource, FreshThreadDrawsTheSequenceFromStateOne) {
    // Each test body runs on its own thread so that it sees a fresh state.
    std::thread([] {
        BlockData b = raw_draw_source();
        const auto expected = reference_draws(5);
        EXPECT_EQ(expected[0], 41);
        EXPECT_EQ(draw_through_genint(b, VEXIL_JOB_INIT), 41.0);
        for (int i = 1; i < 5; ++i)
            EXPECT_EQ(draw_through_genint(b, VEXIL_JOB_STATE_UPDATE), expected[i]);
    }).join();
}

TEST(RandomSource, EachThreadHasItsOwnState) {
    std::thread([] {
        BlockData b = raw_draw_source();
        for (int i = 0; i < 100; ++i) call(record_block("genint"), b, VEXIL_JOB_STATE_UPDATE);
        std::thread([] {
            BlockData other = raw_draw_source();
            EXPECT_EQ(draw_through_genint(other, VEXIL_JOB_INIT), 41.0);
        }).join();
        // The first thread's sequence goes on where it was.
        EXPECT_EQ(draw_through_genint(b, VEXIL_JOB_STATE_UPDATE), reference_draws(101)[100]);
    }).join();
}

TEST(IntegerConversion, TruncatesInRangeAndSaturatesOutside) {
    struct Case { double v; int expected; };
    const Case cases[] = {
        {2.7, 2}, {-2.7, -2}, {2.9, 2}, {-2.9, -2}, {0.0, 0}, {-0.5, 0},
        {2147483647.0, 2147483647}, {2147483647.9, 2147483647},
        {-2147483648.0, -2147483647 - 1}, {-2147483648.9, -2147483647 - 1},
        {1e300, 2147483647}, {-1e300, -2147483647 - 1},
        {__builtin_inf(), 2147483647}, {-__builtin_inf(), -2147483647 - 1},
        {__builtin_nan(""), 0},
    };
    for (const Case &c : cases) EXPECT_EQ(to_int(c.v), c.expected) << c.v;
}

TEST(IntegerConversion, MasksAndShiftsAreDefinedForEveryWidth) {
    EXPECT_EQ(low_mask(0), 0u);
    EXPECT_EQ(low_mask(3), 7u);
    EXPECT_EQ(low_mask(31), 0x7FFFFFFFu);
    EXPECT_EQ(low_mask(32), 0xFFFFFFFFu);
    EXPECT_EQ(low_mask(-4), 0u);
    EXPECT_EQ(shl(1u, 31), 0x80000000u);
    EXPECT_EQ(shl(1u, 32), 0u);
    EXPECT_EQ(shr(0x80000000u, -1), 0u);
    // Signed c-bit reading: the low c bits as two's complement.
    EXPECT_EQ(signed_field(41, 3), 1);
    EXPECT_EQ(signed_field(4, 3), -4);
    EXPECT_EQ(signed_field(7, 3), -1);
    EXPECT_EQ(signed_field(41, 1), 1);
    EXPECT_EQ(signed_field(40, 1), 0);
    EXPECT_EQ(signed_field(-1, 32), -1);
    EXPECT_EQ(signed_field(0x7FFFFFFF, 31), -1);
}

}  // namespace
}  // namespace vexil::test
