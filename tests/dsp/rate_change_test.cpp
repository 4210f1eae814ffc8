// Oversampling by counter and copy, repetition into the outputs, and
// overlap-add of consecutive blocks.
#include <gtest/gtest.h>

#include "block_harness.h"
#include "vexil_host_control.hpp"

namespace vexil::test {
namespace {

using Doubles = std::vector<double>;

// Two input samples go into an output of 2 * L, the room that a fully oversampled block needs. The
// counter sits in z[0], and modes that write fewer values leave the rest of the output at
// kUntouched.
BlockData oversampler(int L, int mode, double counter) {
    BlockData b;
    b.ipar = {L, mode};
    b.z = {counter};
    b.in = {{4, 5}};
    b.outputs({2 * L});
    return b;
}

TEST(Surecht, CountedZeroInsertionPassesEveryLthActivation) {
    BlockData b = oversampler(3, 0, 1.0);
    // From 1 the counter steps to 2 and then 3 with zeros going out. The activation that finds it
    // equal to L = 3 copies the input and wraps it to 1, so the passes fall at a = 2 and a = 5.
    const double counters[] = {2, 3, 1, 2, 3, 1};
    for (int a = 0; a < 6; ++a) {
        call(record_block("surecht"), b, VEXIL_JOB_OUTPUTS);
        const bool passes = a % 3 == 2;
        EXPECT_EQ(b.out[0][0], passes ? 4.0 : 0.0) << "activation " << a;
        EXPECT_EQ(b.out[0][1], passes ? 5.0 : 0.0) << "activation " << a;
        EXPECT_EQ(b.out[0][2], kUntouched) << "only the first n values are written";
        EXPECT_EQ(b.z[0], counters[a]);
    }
}

TEST(Surecht, CounterAboveTheFactorNeverPassesAgain) {
    // 4.5 is already past L = 3, so no activation finds the counter equal to L and nothing wraps
    // it. Four steps of 1 take it to 8.5 while zeros go out.
    BlockData b = oversampler(3, 0, 4.5);
    for (int a = 0; a < 4; ++a) call(record_block("surecht"), b, VEXIL_JOB_OUTPUTS);
    EXPECT_EQ(b.out[0][0], 0.0);
    EXPECT_EQ(b.z[0], 8.5);
}

TEST(Surecht, CopyModeAndUnknownModesAndOtherJobs) {
    BlockData copy = oversampler(3, 1, 0.0);
    call(record_block("surecht"), copy, VEXIL_JOB_OUTPUTS);
    EXPECT_EQ(copy.out[0], (Doubles{4, 5, kUntouched, kUntouched, kUntouched, kUntouched}));
    EXPECT_EQ(copy.z[0], 0.0);
    for (int mode : {4, -1}) {
        // The counter starts at 3, the value at which mode 0 would pass the input and wrap to 1.
        // An unknown mode treated as mode 0 would therefore change both the output and z.
        BlockData b = oversampler(3, mode, 3.0);
        call(record_block("surecht"), b, VEXIL_JOB_OUTPUTS);
        EXPECT_EQ(b.out[0], Doubles(6, kUntouched));
        EXPECT_EQ(b.z[0], 3.0);
    }
    // Primed to pass: if one of these jobs ran the output step, 4 and 5 would appear and the
    // counter would leave 3.
    BlockData idle = oversampler(3, 0, 3.0);
    for (int job : {0, 2, 3, 4, 5, 6}) call(record_block("surecht"), idle, job);
    EXPECT_EQ(idle.out[0], Doubles(6, kUntouched));
    EXPECT_EQ(idle.z[0], 3.0);
}

TEST(Surechfft, RepeatsBothInputsOnEveryJob) {
    for (int job : {0, 1, 4, 5, 6}) {
        // A fresh record for each job, so values written by an earlier job cannot satisfy the
        // checks of a later one.
        BlockData b;
        b.ipar = {3};
        b.in = {{1, 2}, {-1, -2}};
        b.outputs({6, 6});
        call(arglist_block("surechfft"), b, job);
        EXPECT_EQ(b.out[0], (Doubles{1, 2, 1, 2, 1, 2})) << "job " << job;
        EXPECT_EQ(b.out[1], (Doubles{-1, -2, -1, -2, -1, -2})) << "job " << job;
    }
}

TEST(Surechfft, NoCopiesOrNoneWhenTheOutputsAreShort) {
    for (int m : {0, -2}) {
        BlockData b;
        b.ipar = {m};
        b.in = {{1, 2}, {3, 4}};
        b.outputs({4, 4});
        call(arglist_block("surechfft"), b, VEXIL_JOB_OUTPUTS);
        EXPECT_EQ(b.out[0], Doubles(4, kUntouched));
    }
    // Outputs shorter than m*n: the parameter error, neither output written.
    host::reset();
    BlockData b;
    b.ipar = {3};
    b.in = {{1, 2}, {3, 4}};
    b.outputs({5, 6});
    call(arglist_block("surechfft"), b, VEXIL_JOB_OUTPUTS);
    EXPECT_EQ(b.out[0], Doubles(5, kUntouched));
    EXPECT_EQ(b.out[1], Doubles(6, kUntouched));
    EXPECT_EQ(host::error_codes(), std::vector<int>{VEXIL_ERROR_PARAMETER});
    host::reset();
}

TEST(Overlap, AddsTheTailKeptAtThePreviousStateUpdate) {
    BlockData b;
    b.z = {0.5, 0.25};
    b.in = {{1, 2, 3, 10, 20}};  // ny = 3 samples, then a tail of 2
    b.outputs({3});
    call(record_block("overlap"), b, VEXIL_JOB_OUTPUTS);
    // The kept tail is added to the start of the block: 1 + 0.5 and 2 + 0.25. The third sample
    // lies past the two tail values and passes unchanged.
    EXPECT_EQ(b.out[0], (Doubles{1.5, 2.25, 3}));
    EXPECT_EQ(b.z, (Doubles{0.5, 0.25})) << "the output job keeps the tail";
    call(record_block("overlap"), b, VEXIL_JOB_STATE_UPDATE);
    // The state update stores the input values after the first ny = 3, here 10 and 20, for the
    // next block.
    EXPECT_EQ(b.z, (Doubles{10, 20}));
    b.in = {{4, 5, 6, 30, 40}};
    call(record_block("overlap"), b, VEXIL_JOB_OUTPUTS);
    // The tail of the first block lands on the second: 4 + 10, 5 + 20, then 6 alone.
    EXPECT_EQ(b.out[0], (Doubles{14, 25, 6}));
    // The input now ends in 30 and 40, so a job that wrongly stored the tail would replace 10 and
    // 20.
    for (int job : {0, 3, 4, 5, 6}) call(record_block("overlap"), b, job);
    EXPECT_EQ(b.z, (Doubles{10, 20}));
}

TEST(Overlap, WithoutTailPassesTheBlock) {
    BlockData b;
    // With an empty z the input needs only the ny = 3 samples, and there is nothing to add or
    // keep.
    b.in = {{1, 2, 3}};
    b.outputs({3});
    call(record_block("overlap"), b, VEXIL_JOB_OUTPUTS);
    call(record_block("overlap"), b, VEXIL_JOB_STATE_UPDATE);
    EXPECT_EQ(b.out[0], (Doubles{1, 2, 3}));
}

TEST(Overlap, TailLongerThanTheBlockOrTheInputDoesNothing) {
    // nz > ny; input shorter than ny + nz.
    for (auto [ny, in] : {std::pair{1, 5}, {3, 4}}) {
        // Each pair breaks one condition alone. With ny = 1 the two tail values exceed the block,
        // though 5 inputs cover ny + nz = 3. With ny = 3 the tail fits, but 4 inputs fall short of
        // the 5 needed.
        BlockData b;
        b.z = {7, 7};
        b.in = {Doubles(static_cast<size_t>(in), 1.0)};
        b.outputs({ny});
        call(record_block("overlap"), b, VEXIL_JOB_OUTPUTS);
        call(record_block("overlap"), b, VEXIL_JOB_STATE_UPDATE);
        EXPECT_EQ(b.out[0], Doubles(static_cast<size_t>(ny), kUntouched));
        EXPECT_EQ(b.z, (Doubles{7, 7}));
    }
}

// The kernel modes and blocks with the real companion kernels.
TEST(RateChangeWithKernels, OversamplingByInsertionAndHold) {
    BlockData insertion = oversampler(3, 2, 1.0);
    call(record_block("surecht"), insertion, VEXIL_JOB_OUTPUTS);
    // Mode 2 puts sample i at i * L plus the phase in z[0]: with phase 1, 4 goes to index 1 and 5
    // to index 4.
    EXPECT_EQ(insertion.out[0], (Doubles{0, 4, 0, 0, 5, 0}));
    BlockData hold = oversampler(3, 3, 1.0);
    call(record_block("surecht"), hold, VEXIL_JOB_OUTPUTS);
    EXPECT_EQ(hold.out[0], (Doubles{4, 4, 4, 5, 5, 5}));
    // Hold repeats each sample L times and leaves the counter alone, unlike mode 0.
    EXPECT_EQ(hold.z[0], 1.0);
}

TEST(RateChangeWithKernels, UndersamplingKeepsEveryLthFromThePhase) {
    BlockData b;
    b.ipar = {3};
    b.z = {1};
    b.in = {{1, 2, 3, 4, 5, 6, 7}};
    b.outputs({2});
    call(record_block("sousecht"), b, VEXIL_JOB_OUTPUTS);
    // Phase 1 and step 3 pick indexes 1 and 4, which hold 2 and 5. The next index, 7, is past the
    // end of the seven inputs.
    EXPECT_EQ(b.out[0], (Doubles{2, 5}));
}

TEST(RateChangeWithKernels, OverlaprsrPrependsTheKeptTail) {
    BlockData b;
    b.z = {-1, -2};
    b.in = {{1, 2, 3}};
    // Room for the two kept values plus the three inputs.
    b.outputs({5});
    call(record_block("overlaprsr"), b, VEXIL_JOB_OUTPUTS);
    EXPECT_EQ(b.out[0], (Doubles{-1, -2, 1, 2, 3}));
    // The last two inputs replace the tail within the output job itself, whereas overlap waits for
    // the state update.
    EXPECT_EQ(b.z, (Doubles{2, 3}));
}

}  // namespace
}  // namespace vexil::test
