// fftcmplx through the host's FFT routines: the transform in both
// directions with either routine, on every job.
#include <gtest/gtest.h>

#include "block_harness.h"
#include "dft_reference.h"
#include "vexil_host_control.hpp"

namespace vexil::test {
namespace {

BlockData fft_block(int n, int direction, int routine) {
    const ComplexVector x = test_signal(n);
    BlockData b;
    int length = n, lw = 0, ierr = 0;
    library_routine<int (*)(int *, int *, int *)>("d")(&length, &lw, &ierr);
    b.ipar = {direction, routine, lw};
    b.in = {x.re, x.im};
    b.outputs({n, n});
    return b;
}

void expect_transform_of_inputs(const BlockData &b, int sign) {
    const ComplexVector want = dft(ComplexVector{b.in[0], b.in[1]}, sign);
    for (size_t k = 0; k < want.re.size(); ++k) {
        EXPECT_NEAR(b.out[0][k], want.re[k], 1e-11) << "bin " << k;
        EXPECT_NEAR(b.out[1][k], want.im[k], 1e-11) << "bin " << k;
    }
}

TEST(Fftcmplx, TransformsWithEitherRoutineInEitherDirection) {
    host::reset();
    // (length, routine): powers of two for the radix-8/4/2 routine, any
    // length for the mixed-radix one.
    for (auto [n, routine] : {std::pair{8, 0}, {64, 0}, {12, 1}, {60, 1}, {64, 1}}) {
        for (auto [direction, sign] : {std::pair{0, -1}, {-1, -1}, {1, 1}}) {
            BlockData b = fft_block(n, direction, routine);
            call(record_block("fftcmplx"), b, VEXIL_JOB_OUTPUTS);
            SCOPED_TRACE(testing::Message() << "n " << n << " routine " << routine
                                            << " direction " << direction);
            expect_transform_of_inputs(b, sign);
        }
    }
    EXPECT_TRUE(host::error_codes().empty());
    EXPECT_EQ(host::allocation_counts().bytes_held, 0u);
}

TEST(Fftcmplx, TransformsAgainAtEveryJob) {
    for (int job : {0, 2, 3, 4, 5, 6, 9}) {
        BlockData b = fft_block(16, 0, 1);
        call(record_block("fftcmplx"), b, job);
        SCOPED_TRACE(testing::Message() << "job " << job);
        expect_transform_of_inputs(b, -1);
    }
}

TEST(Fftcmplx, LengthTheRoutineRefusesLeavesTheCopies) {
    // The radix-8/4/2 routine takes no length 12, and the block does not
    // look at its error flag: the outputs are the inputs.
    BlockData b = fft_block(12, 0, 0);
    call(record_block("fftcmplx"), b, VEXIL_JOB_OUTPUTS);
    EXPECT_EQ(b.out, b.in);
}

TEST(Fftcmplx, MixedRadixWorkLengthShorterThanDsIsRefused) {
    // n = 480 needs a work array of d's length; a shorter one would make the
    // host's routine refuse, and the untransformed copies are no result:
    // refused before anything is written.
    BlockData b = fft_block(480, 0, 1);
    const int needed = b.ipar[2];
    const std::vector<std::vector<double>> untouched = b.out;
    for (const int lw : {4, needed - 1}) {
        SCOPED_TRACE(lw);
        host::clear_errors();
        b.ipar[2] = lw;
        call(record_block("fftcmplx"), b, VEXIL_JOB_OUTPUTS);
        EXPECT_EQ(host::error_codes(), std::vector<int>{VEXIL_ERROR_PARAMETER});
        EXPECT_EQ(b.out, untouched);
    }
    host::clear_errors();
    b.ipar[2] = needed;
    call(record_block("fftcmplx"), b, VEXIL_JOB_OUTPUTS);
    EXPECT_TRUE(host::error_codes().empty());
    expect_transform_of_inputs(b, -1);
}

}  // namespace
}  // namespace vexil::test
