// teb and teb2: counting nonzero entries and differing bits, the delay of
// teb2, and the jobs they ignore.
#include <gtest/gtest.h>

#include <limits>

#include "block_harness.h"

namespace vexil::test {
namespace {

TEST(Teb, CountsNonzeroEntriesAtEveryOutputJob) {
    auto teb = arglist_block("teb");
    BlockData b;
    // NaN compares unequal to zero and so counts as an error, which makes three with 2 and -1.
    b.in = {{0, 2, -1, 0, std::numeric_limits<double>::quiet_NaN()}};
    b.z = {0};
    b.outputs({1});
    call(teb, b, VEXIL_JOB_OUTPUTS);
    EXPECT_EQ(b.out[0][0], 3);
    // The count lives in z[0] and carries over between calls, so the same input adds another 3.
    // The output already includes the current entries, unlike that of teb2.
    call(teb, b, VEXIL_JOB_OUTPUTS);
    EXPECT_EQ(b.out[0][0], 6);
    EXPECT_EQ(b.z[0], 6);
    for (int job : {0, 2, 3, 4, 5, 6}) call(teb, b, job);
    EXPECT_EQ(b.z[0], 6);
}

TEST(Teb, EmptyInputStillShowsTheCount) {
    BlockData b;
    b.in = {{}};
    b.z = {7};
    b.outputs({1});
    call(arglist_block("teb"), b, VEXIL_JOB_OUTPUTS);
    EXPECT_EQ(b.out[0][0], 7);
}

// One event: output job, then state update.
void event(BlockData &b) {
    // The order matters: the output job shows the old count and advances the event counter z[1],
    // which the state update then compares with the delay.
    call(record_block("teb2"), b, VEXIL_JOB_OUTPUTS);
    call(record_block("teb2"), b, VEXIL_JOB_STATE_UPDATE);
}

TEST(Teb2, CountsDifferingBitsBelowTheWidth) {
    struct Case { int bits; double a, c, added; };
    // Values are truncated to 32-bit integers and only the low bits are compared: 5 and 1 differ
    // in bit 2, which counts at width 3 but not at width 2. Widths above 32 count as 32, and
    // widths of zero or less compare nothing.
    const Case cases[] = {
        {2, 3, 0, 2}, {2, 5, 1, 0}, {2, 2.9, 2, 0}, {3, 5, 1, 1},
        {32, -1, 0, 32}, {31, -1, 0, 31}, {40, -1, 0, 32}, {0, 3, 0, 0}, {-4, 3, 0, 0},
        {32, -2.7, 2, 30},  // -2 is 0xFFFFFFFE against 0x2
    };
    for (const Case &c : cases) {
        BlockData b;
        b.in = {{c.a}, {c.c}};
        b.ipar = {c.bits, 0};
        // A nonzero start shows that the update adds to the count instead of replacing it.
        b.z = {10, 0};
        b.outputs({1});
        event(b);
        EXPECT_EQ(b.out[0][0], 10);
        EXPECT_EQ(b.z[0], 10 + c.added) << c.bits << ": " << c.a << " vs " << c.c;
        EXPECT_EQ(b.z[1], 1);
    }
}

TEST(Teb2, DelayHidesTheFirstEvents) {
    BlockData b;
    b.in = {{1, 0}, {0, 1}};  // two differing bits per event
    b.ipar = {1, 2};
    b.z = {0, 0};
    b.outputs({1});
    // Errors count once z[1] exceeds the delay of 2, so events 1 and 2 add nothing and events 3
    // and 4 add two each.
    const double expected[] = {0, 0, 2, 4};
    for (double e : expected) {
        event(b);
        EXPECT_EQ(b.z[0], e);
    }
    EXPECT_EQ(b.out[0][0], 2) << "the output shows the count before the update";
}

TEST(Teb2, UpdateBeforeAnyOutputJobComparesNothing) {
    BlockData b;
    b.in = {{1}, {0}};
    b.ipar = {1, 0};
    b.z = {0, 0};
    b.outputs({1});
    // Without an output job z[1] is still 0, which does not exceed even a delay of 0.
    call(record_block("teb2"), b, VEXIL_JOB_STATE_UPDATE);
    EXPECT_EQ(b.z[0], 0);
}

TEST(Teb2, IgnoresOtherJobs) {
    BlockData b;
    b.in = {{1}, {0}};
    // With a delay of -1 and z[1] at 5 the delay has passed, so an update run by mistake would
    // change the count.
    b.ipar = {1, -1};
    b.z = {5, 5};
    b.outputs({1});
    for (int job : {0, 3, 4, 5, 6, 9}) call(record_block("teb2"), b, job);
    EXPECT_EQ(b.z, (std::vector<double>{5, 5}));
    EXPECT_EQ(b.out[0][0], kUntouched);
}

}  // namespace
}  // namespace vexil::test
