// The companion kernels and host FFT routines each block calls, with the
// arguments in order, pointed at the right slices; and the work-area
// protocol of convol and fftcmplx.  The kernels and routines are the
// recording fakes of tests/support, with the effects below.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>

#include "block_harness.h"
#include "recording_companion.h"
#include "vexil_host_control.hpp"

namespace vexil::test {
namespace {

using Ints = std::vector<int>;
using Doubles = std::vector<double>;
using Buffers = std::vector<const double *>;

// What the fakes write, so that a test sees where the block pointed them:
//   nfilter_c:    y[i] = x[i] * h[0] + 1000, and s[j] += 1 for j < L
//   convolr_c:    A4[i] = A0[i] + A2[0] for i < N; s[j] += 1 for j < L
//   surecht_c, sousecht_c, overlaprsr_c, cmplxm_c: y[0] = 7 (and y[1]=8 for
//   cmplxm_c's second output)
//   fft842_, dfft2_: re[0] = 99
constexpr double kFakeOffset = 1000.0;

// Runs during static initialization, before gtest starts the first test. The fixture clears the
// recordings between tests but leaves these effects installed.
const bool installed = install_fake_effects([](FakeEffects &e) {
    e.nfilter_c = [](int *n, int *L, double *x, double *h, double *y, double *s) {
        // Using h[0] and a fixed offset makes the output tell which coefficient slice was passed:
        // x = 3 with a slice starting at 2 gives 1006.
        for (int i = 0; i < *n; ++i) y[i] = x[i] * h[0] + kFakeOffset;
        // Adding 1 counts the calls that reached a state value, so slices that overlap or leave a
        // gap show in the result.
        for (int j = 0; j < *L; ++j) s[j] += 1.0;
    };
    e.convolr_c = [](int *n, int *L, int *N, double *A0, double *A1, double *A2, double *A3,
                     double *A4, double *A5, double *s) {
        // Beyond the n input samples the fake takes 0 instead of reading A0, so the result does
        // not depend on what the rest of the segment holds.
        for (int i = 0; i < *N; ++i) A4[i] = (i < *n ? A0[i] : 0.0) + A2[0];
        for (int j = 0; j < *L; ++j) s[j] += 1.0;
    };
    e.surecht_c = [](int *mode, int *n, int *L, int *k, double *x, double *y) { y[0] = 7.0; };
    e.sousecht_c = [](int *n, int *L, int *k, double *x, double *y) { y[0] = 7.0; };
    e.overlaprsr_c = [](int *n, int *nz, double *x, double *y, double *z) { y[0] = 7.0; };
    e.cmplxm_c = [](int *n, double *ar, double *ai, double *br, double *bi, double *yr,
                    double *yi) {
        yr[0] = 7.0;
        yi[0] = 8.0;
    };
    e.fft842_ = [](int *inv, int *n, double *re, double *im, int *ierr) {
        // Only the first element is overwritten, in place, so the others still show what the block
        // put there before the call.
        re[0] = 99.0;
        *ierr = 0;
    };
    e.dfft2_ = [](double *a, double *b, int *nseg, int *n, int *nspn, int *isn, int *ierr,
                  int *iw, int *lw) {
        a[0] = 99.0;
        *ierr = 0;
    };
});

class DspKernelCalls : public ::testing::Test {
protected:
    // The recordings and the host's state are shared between tests, so they are emptied first;
    // only_call and the checks on allocations and error codes count from zero.
    void SetUp() override {
        kernel_calls().clear();
        allocation_sizes().clear();
        host::reset();
    }
    void TearDown() override { host::reset(); }

    // Returns a reference into the recording, so it must not be used after kernel_calls() is
    // cleared; tests that loop take it anew in each pass. With no call recorded it hands back an
    // empty KernelCall, since front() on an empty container is undefined. EXPECT is used because
    // ASSERT cannot stand in a function that returns a value.
    static const KernelCall &only_call() {
        EXPECT_EQ(kernel_calls().size(), 1u);
        static const KernelCall none{};
        return kernel_calls().empty() ? none : kernel_calls().front();
    }
};

// Three channels: 2, 3 and 1 coefficients; 2, 1 and 3 samples.
BlockData three_channel_bank() {
    BlockData b;
    // The number of channels, then three coefficient counts, then three sample counts. The
    // coefficients add up to 6, the size of rpar and z, and the samples to 6, the size of the
    // ports, so one more of either no longer fits.
    b.ipar = {3, 2, 3, 1, 2, 1, 3};
    b.rpar = {1, 1, 2, 2, 2, 3};
    b.z = {0, 0, 10, 10, 10, 20};
    b.in = {{1, 2, 3, 4, 5, 6}};
    b.outputs({6});
    return b;
}

TEST_F(DspKernelCalls, NfilterRunsEachChannelOnItsOwnSlices) {
    // The reinit job filters just as the output job does. Each pass builds a fresh bank, because
    // filtering advances the states.
    for (int job : {VEXIL_JOB_OUTPUTS, VEXIL_JOB_REINIT}) {
        kernel_calls().clear();
        BlockData b = three_channel_bank();
        call(record_block("nfilter"), b, job);
        ASSERT_EQ(kernel_calls().size(), 3u) << "job " << job;
        // Start of each channel's coefficients and samples, as running sums: 0, 2, 2 + 3 = 5 and
        // 0, 2, 2 + 1 = 3. The state is sliced like the coefficients, one value for each.
        const int cof[] = {0, 2, 5}, sof[] = {0, 2, 3};
        for (int i = 0; i < 3; ++i) {
            const KernelCall &c = kernel_calls()[static_cast<size_t>(i)];
            EXPECT_EQ(c.ints(), (Ints{b.ipar[4 + i], b.ipar[1 + i]}));
            EXPECT_EQ(c.address(0), &b.ipar[4 + i]);
            EXPECT_EQ(c.address(1), &b.ipar[1 + i]);
            EXPECT_EQ(c.address(2), b.in[0].data() + sof[i]);
            EXPECT_EQ(c.address(3), b.rpar.data() + cof[i]);
            EXPECT_EQ(c.address(4), b.out[0].data() + sof[i]);
            EXPECT_EQ(c.address(5), b.z.data() + cof[i]);
        }
        // Every state value was advanced exactly once: no two channels
        // share one.
        EXPECT_EQ(b.z, (Doubles{1, 1, 11, 11, 11, 21}));
        // Channel by channel: 1 and 2 times 1, then 3 times 2, then 4, 5 and 6 times 3, all plus
        // 1000.
        EXPECT_EQ(b.out[0], (Doubles{1001, 1002, 1006, 1012, 1015, 1018}));
    }
}

TEST_F(DspKernelCalls, NfilterIgnoresOtherJobsAndEmptyOrOversizedBanks) {
    BlockData b = three_channel_bank();
    for (int job : {0, 2, 3, 4, 5, 9}) call(record_block("nfilter"), b, job);
    BlockData none = three_channel_bank();
    none.ipar[0] = 0;
    call(record_block("nfilter"), none, VEXIL_JOB_OUTPUTS);
    // Samples of all channels beyond the ports, states beyond z, negative
    // counts: the bank does not fit and nothing is filtered.
    for (auto spoil : {+[](BlockData &d) { d.ipar[6] = 4; },
                       +[](BlockData &d) { d.ipar[3] = 2; },
                       +[](BlockData &d) { d.ipar[5] = -1; }}) {
        BlockData bad = three_channel_bank();
        // The changes give 2 + 1 + 4 = 7 samples for 6 places, 2 + 3 + 2 = 7 coefficients for 6
        // places, and a negative sample count. The whole bank is refused, including the channels
        // that would fit.
        spoil(bad);
        call(record_block("nfilter"), bad, VEXIL_JOB_OUTPUTS);
        EXPECT_EQ(bad.out[0][0], kUntouched);
    }
    EXPECT_TRUE(kernel_calls().empty());
    EXPECT_EQ(b.out[0][0], kUntouched);
    EXPECT_EQ(b.z, three_channel_bank().z);
}

// Three filters of 2, 3 and 1 coefficients on 2 samples; the last state is
// the index of the next filter.
BlockData three_filters_in_turn() {
    BlockData b;
    // The number of filters, their coefficient counts, and one sample count at ipar[4], since the
    // filters all work on the same input port.
    b.ipar = {3, 2, 3, 1, 2};
    b.rpar = {1, 1, 2, 2, 2, 3};
    b.z = {0, 0, 10, 10, 10, 20, 0};
    b.in = {{1, 2}};
    b.outputs({2});
    return b;
}

TEST_F(DspKernelCalls, Nfilter2UsesTheFiltersInTurnAndPrintsEachJob) {
    BlockData b = three_filters_in_turn();
    // For four output jobs, where the filter in use starts and which index is stored afterwards.
    // The filters begin at 0, 2 and 2 + 3 = 5, and the index goes from 2 back to 0, so the fourth
    // job uses filter 0 again and its states end at 2.
    const int ptrz[] = {0, 2, 5, 0};
    const double next[] = {1, 2, 0, 1};
    for (int job = 0; job < 4; ++job) {
        kernel_calls().clear();
        const int k = job % 3;
        host::set_time(0.5 * job);
        testing::internal::CaptureStderr();
        call(record_block("nfilter2"), b, VEXIL_JOB_OUTPUTS);
        const std::string line = testing::internal::GetCapturedStderr();
        char expected[128];
        std::snprintf(expected, sizeof expected,
                      "flag=1,t=%f,nb_coef[%d]=%d,sz[0]=2,ptrz=%d\n", 0.5 * job, k,
                      b.ipar[1 + k], ptrz[job]);
        EXPECT_EQ(line, expected);
        const KernelCall &c = only_call();
        EXPECT_EQ(c.ints(), (Ints{2, b.ipar[1 + k]}));
        EXPECT_EQ(c.address(0), &b.ipar[4]);
        EXPECT_EQ(c.address(1), &b.ipar[1 + k]);
        EXPECT_EQ(c.address(2), b.in[0].data());
        EXPECT_EQ(c.address(3), b.rpar.data() + ptrz[job]);
        EXPECT_EQ(c.address(4), b.out[0].data());
        EXPECT_EQ(c.address(5), b.z.data() + ptrz[job]);
        EXPECT_EQ(b.z[6], next[job]);
    }
    // Each filter's state moved only on the jobs that used it.
    EXPECT_EQ(b.z, (Doubles{2, 2, 11, 11, 11, 21, 1}));
}

TEST_F(DspKernelCalls, Nfilter2WithOneFilterKeepsIndexZero) {
    BlockData b;
    // One filter of 2 coefficients on 2 samples. The index after 0 wraps straight back to 0, so
    // three jobs run the same filter and raise its two states to 3.
    b.ipar = {1, 2, 2};
    b.rpar = {1, 1};
    b.z = {0, 0, 0};
    b.in = {{1, 2}};
    b.outputs({2});
    testing::internal::CaptureStderr();
    for (int job = 0; job < 3; ++job) call(record_block("nfilter2"), b, VEXIL_JOB_OUTPUTS);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(kernel_calls().size(), 3u);
    EXPECT_EQ(b.z, (Doubles{3, 3, 0}));
}

TEST_F(DspKernelCalls, Nfilter2OtherJobsPrintNothingAndKeepTheIndex) {
    BlockData b = three_filters_in_turn();
    // Unlike nfilter, nfilter2 does nothing on the reinit job. Starting from 2 rather than 0 makes
    // a job visible that resets the index or moves it on, since either would leave 0.
    b.z[6] = 2;
    testing::internal::CaptureStderr();
    for (int job : {0, 2, 3, 4, 5, 6, 9}) call(record_block("nfilter2"), b, job);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(kernel_calls().empty());
    EXPECT_EQ(b.z[6], 2.0);
}

TEST_F(DspKernelCalls, Nfilter2ReadsAnIndexOutOfRangeAsZero) {
    // 3 is the first index past the filters 0 to 2, 1e12 does not fit an int, and NaN fails every
    // ordered comparison, so a check for too small or too large alone would let it through. All
    // four run filter 0 and store 1.
    for (double stored : {3.0, -1.0, 1e12, std::nan("")}) {
        kernel_calls().clear();
        BlockData b = three_filters_in_turn();
        b.z[6] = stored;
        testing::internal::CaptureStderr();
        call(record_block("nfilter2"), b, VEXIL_JOB_OUTPUTS);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "flag=1,t=0.000000,nb_coef[0]=2,sz[0]=2,ptrz=0\n");
        EXPECT_EQ(only_call().address(5), b.z.data());
        EXPECT_EQ(b.z[6], 1.0);
    }
}

// Input of 3 samples, 2 coefficients, output of 3, segments of N.
BlockData convolution(int N) {
    BlockData b;
    b.ipar = {N};
    b.rpar = {0.5, 0.25};
    b.z = {0, 0};
    b.in = {{1, 2, 3}};
    b.outputs({3});
    return b;
}

TEST_F(DspKernelCalls, ConvolHandsSixSegmentsToTheKernelAndCopiesOutTheResult) {
    BlockData b = convolution(5);
    // The returned record is kept because the kernel's first argument must point at its insz
    // array, not at a copy of the size.
    const scicos_block record = call(record_block("convol"), b, VEXIL_JOB_OUTPUTS);
    // Six segments of N doubles at 8 bytes make 48 * N, here 240 bytes in a single request.
    EXPECT_EQ(allocation_sizes(), Ints{48 * 5});
    const KernelCall &c = only_call();
    EXPECT_EQ(c.ints(), (Ints{3, 2, 5}));
    EXPECT_EQ(c.address(0), record.insz);
    EXPECT_EQ(c.address(2), b.ipar.data());
    // The segments follow one another, so A1 to A5 start 5, 10, 15, 20 and 25 doubles after A0.
    // The area has been freed by now: its addresses are compared, but nothing may be read through
    // them.
    auto *A0 = static_cast<const double *>(c.address(3));
    for (int k = 1; k < 6; ++k) EXPECT_EQ(c.address(static_cast<size_t>(3 + k)), A0 + 5 * k);
    EXPECT_EQ(c.address(9), b.z.data());
    // The fake leaves A0 + A2[0] in A4: the input went to A0, the
    // coefficients to A2, and exactly outsz values came back.
    EXPECT_EQ(b.out[0], (Doubles{1.5, 2.5, 3.5}));
    EXPECT_EQ(b.z, (Doubles{1, 1}));
    const host::AllocationCounts counts = host::allocation_counts();
    EXPECT_EQ(counts.allocations, 1);
    EXPECT_EQ(counts.frees, 1);
    EXPECT_EQ(counts.bytes_held, 0u);
    // The work area does not outlive the job: it is freed before the block returns and no pointer
    // to it stays in work.
    EXPECT_EQ(b.work, nullptr);
    EXPECT_TRUE(host::error_codes().empty());
}

TEST_F(DspKernelCalls, ConvolActsOnlyOnOutputJobs) {
    BlockData b = convolution(5);
    for (int job : {0, 2, 3, 4, 5, 6, 9}) call(record_block("convol"), b, job);
    EXPECT_TRUE(kernel_calls().empty());
    EXPECT_TRUE(allocation_sizes().empty());
    EXPECT_EQ(b.out[0][0], kUntouched);
}

TEST_F(DspKernelCalls, ConvolReportsARefusedWorkAreaAndWritesNothing) {
    BlockData b = convolution(5);
    host::fail_next_allocations(1);
    call(record_block("convol"), b, VEXIL_JOB_OUTPUTS);
    EXPECT_EQ(host::error_codes(), Ints{VEXIL_ERROR_MEMORY});
    EXPECT_TRUE(kernel_calls().empty());
    EXPECT_EQ(b.out[0], Doubles(3, kUntouched));
    EXPECT_EQ(b.z, (Doubles{0, 0}));
    EXPECT_EQ(host::allocation_counts().frees, 0);
    // Six segments whose byte count passes the host's int: a parameter
    // error, never asked for as a wrapped size.
    host::clear_errors();
    BlockData huge = convolution(50'000'000);
    call(record_block("convol"), huge, VEXIL_JOB_OUTPUTS);
    EXPECT_EQ(host::error_codes(), Ints{VEXIL_ERROR_PARAMETER});
    EXPECT_EQ(allocation_sizes(), Ints{48 * 5}) << "only the first, refused, area was asked for";
    EXPECT_TRUE(kernel_calls().empty());
}

TEST_F(DspKernelCalls, ConvolRefusesSegmentsTooShortForWhatTheyHold) {
    // N below the input size, below the coefficient count, below the output
    // size: the copies would run past their segment.
    struct Case { int N, in, coefficients, out; };
    for (const Case c : {Case{2, 3, 2, 2}, Case{3, 3, 4, 3}, Case{3, 2, 2, 4}}) {
        BlockData b = convolution(c.N);
        b.in = {Doubles(static_cast<size_t>(c.in), 1.0)};
        b.rpar.assign(static_cast<size_t>(c.coefficients), 1.0);
        b.z.assign(static_cast<size_t>(c.coefficients), 0.0);
        b.outputs({c.out});
        host::clear_errors();
        call(record_block("convol"), b, VEXIL_JOB_OUTPUTS);
        EXPECT_EQ(host::error_codes(), Ints{VEXIL_ERROR_PARAMETER}) << "N " << c.N;
        EXPECT_EQ(b.out[0][0], kUntouched);
    }
    EXPECT_TRUE(kernel_calls().empty());
    EXPECT_TRUE(allocation_sizes().empty());
}

TEST_F(DspKernelCalls, SurechtKernelModesPassModePhaseAndFactor) {
    for (int mode : {2, 3}) {
        kernel_calls().clear();
        BlockData b;
        b.ipar = {4, mode};
        b.z = {6.7};
        b.in = {{1, 2}};
        b.outputs({8});
        call(record_block("surecht"), b, VEXIL_JOB_OUTPUTS);
        const KernelCall &c = only_call();
        // In order: mode, n, L and phase. Block modes 2 and 3 reach the kernel as 0 and 1. The
        // phase 6.7 is cut to 6 and is not reduced, although it lies above L = 4.
        EXPECT_EQ(c.ints(), (Ints{mode - 2, 2, 4, 6}));
        EXPECT_EQ(c.buffers(), (Buffers{b.in[0].data(), b.out[0].data()}));
        EXPECT_EQ(b.z[0], 6.7) << "the phase is passed as a copy";
    }
}

TEST_F(DspKernelCalls, SurechtKernelModesGuardTheKernel) {
    // A negative phase is passed as its place in the group of L.
    BlockData b;
    b.ipar = {4, 2};
    b.z = {-1.0};
    b.in = {{1, 2}};
    b.outputs({8});
    call(record_block("surecht"), b, VEXIL_JOB_OUTPUTS);
    // -1 counts back from the end of a group of 4: -1 + 4 = 3.
    EXPECT_EQ(only_call().ints()[3], 3);
    // No factor below 1, no output shorter than n*L.
    kernel_calls().clear();
    // A factor of 5 would need 2 * 5 = 10 outputs, and there are 8, just enough for a factor of 4.
    for (int L : {0, -2, 5}) {
        b.ipar[0] = L;
        call(record_block("surecht"), b, VEXIL_JOB_OUTPUTS);
    }
    EXPECT_TRUE(kernel_calls().empty());
}

TEST_F(DspKernelCalls, SousechtPassesItsPhaseAsACopy) {
    BlockData b;
    b.ipar = {3};
    // 1.9 is cut to 1, so with factor 3 the samples kept are x[1] and x[4]. x[7] would lie past
    // the 7 inputs, so an output of 2 is just long enough.
    b.z = {1.9};
    b.in = {{1, 2, 3, 4, 5, 6, 7}};
    b.outputs({2});
    for (int job : {0, 2, 4, 5, 6}) call(record_block("sousecht"), b, job);
    EXPECT_TRUE(kernel_calls().empty());
    call(record_block("sousecht"), b, VEXIL_JOB_OUTPUTS);
    const KernelCall &c = only_call();
    EXPECT_EQ(c.ints(), (Ints{7, 3, 1}));
    EXPECT_EQ(c.buffers(), (Buffers{b.in[0].data(), b.out[0].data()}));
    EXPECT_EQ(b.z[0], 1.9);
}

TEST_F(DspKernelCalls, SousechtNeverSendsTheKernelPastItsBuffers) {
    // Factor 0 (no end), negative factor or phase (before the input), output
    // shorter than the samples kept (x[1], x[4], x[7] of 8 need 3).
    struct Case { int L; double phase; int out; };
    for (const Case c : {Case{0, 0, 8}, Case{-1, 0, 8}, Case{3, -1, 8}, Case{3, 1, 2}}) {
        BlockData b;
        b.ipar = {c.L};
        b.z = {c.phase};
        b.in = {Doubles(8, 1.0)};
        b.outputs({c.out});
        call(record_block("sousecht"), b, VEXIL_JOB_OUTPUTS);
    }
    EXPECT_TRUE(kernel_calls().empty());
}

TEST_F(DspKernelCalls, OverlaprsrPassesSizesPortsAndState) {
    BlockData b;
    b.z = {0, 0};
    b.in = {{1, 2, 3}};
    // Exactly the 2 state values and 3 inputs together; the output of 4 tried further down is one
    // short.
    b.outputs({5});
    for (int job : {0, 2, 4, 5, 6}) call(record_block("overlaprsr"), b, job);
    EXPECT_TRUE(kernel_calls().empty());
    call(record_block("overlaprsr"), b, VEXIL_JOB_OUTPUTS);
    const KernelCall &c = only_call();
    EXPECT_EQ(c.ints(), (Ints{3, 2}));
    EXPECT_EQ(c.buffers(),
              (Buffers{b.in[0].data(), b.out[0].data(), b.z.data()}));
    // An output shorter than state and input together is not handed over.
    kernel_calls().clear();
    b.outputs({4});
    call(record_block("overlaprsr"), b, VEXIL_JOB_OUTPUTS);
    EXPECT_TRUE(kernel_calls().empty());
}

TEST_F(DspKernelCalls, VectmultcmplxCallsTheKernelOnEveryJob) {
    BlockData b;
    b.in = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
    b.outputs({2, 2});
    // This block does not choose by job: the product is made even on job 9. The order of the
    // addresses matters, real before imaginary part for both operands and for the result.
    for (int job : {0, 1, 2, 3, 4, 5, 6, 9}) {
        kernel_calls().clear();
        call(record_block("vectmultcmplx"), b, job);
        const KernelCall &c = only_call();
        EXPECT_EQ(c.ints(), Ints{2});
        EXPECT_EQ(c.buffers(), (Buffers{b.in[0].data(), b.in[1].data(),
                                                     b.in[2].data(), b.in[3].data(),
                                                     b.out[0].data(), b.out[1].data()}));
    }
}

// 48: the work length the factorisation routine d gives for n = 4.
constexpr int kWorkLengthOf4 = 48;

BlockData fft_block(int direction, int routine, int lw = 0) {
    BlockData b;
    // Direction, routine and lw. The default lw of 0 serves the tests of routine 0, which asks for
    // no work area.
    b.ipar = {direction, routine, lw};
    b.in = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    b.outputs({4, 4});
    return b;
}

TEST_F(DspKernelCalls, FftcmplxTransformsItsOutputCopiesWithTheRadix842Routine) {
    // (direction parameter, direction passed)
    for (auto [direction, inv] : {std::pair{0, 0}, {-1, 0}, {1, 1}, {5, 1}, {-2, 1}}) {
        kernel_calls().clear();
        BlockData b = fft_block(direction, 0);
        call(record_block("fftcmplx"), b, VEXIL_JOB_OUTPUTS);
        const KernelCall &c = only_call();
        // Directions 0 and -1 are passed as 0, and the other values tried as 1. The sign does not
        // decide, since -2 also becomes 1.
        EXPECT_EQ(c.ints(), (Ints{inv, 4})) << "direction " << direction;
        EXPECT_EQ(c.buffers(), (Buffers{b.out[0].data(), b.out[1].data()}));
        // The routine found copies of the inputs in the outputs.
        EXPECT_EQ(b.out[0], (Doubles{99, 2, 3, 4}));
        EXPECT_EQ(b.out[1], b.in[1]);
    }
    EXPECT_TRUE(allocation_sizes().empty());
}

TEST_F(DspKernelCalls, FftcmplxMixedRadixGetsAWorkAreaOfLwIntegers) {
    for (auto [direction, sign] : {std::pair{0, -1}, {-1, -1}, {1, 1}}) {
        kernel_calls().clear();
        allocation_sizes().clear();
        BlockData b = fft_block(direction, 1, kWorkLengthOf4 + 2);
        call(record_block("fftcmplx"), b, VEXIL_JOB_OUTPUTS);
        EXPECT_EQ(allocation_sizes(), Ints{8 * (kWorkLengthOf4 + 2)});
        const KernelCall &c = only_call();
        EXPECT_EQ(c.ints(), (Ints{1, 4, 1, sign, kWorkLengthOf4 + 2}));
        EXPECT_EQ(c.address(0), b.out[0].data());
        EXPECT_EQ(c.address(1), b.out[1].data());
        EXPECT_NE(c.address(7), nullptr);
        EXPECT_EQ(c.address(8), &b.ipar[2]);
        EXPECT_EQ(b.out[0][0], 99.0);
        EXPECT_EQ(b.work, nullptr);
    }
    EXPECT_EQ(host::allocation_counts().bytes_held, 0u);
}

TEST_F(DspKernelCalls, FftcmplxTransformsOnEveryJob) {
    for (int job : {0, 1, 2, 3, 4, 5, 6, 9}) {
        kernel_calls().clear();
        BlockData b = fft_block(0, 0);
        call(record_block("fftcmplx"), b, job);
        EXPECT_EQ(kernel_calls().size(), 1u) << "job " << job;
    }
}

TEST_F(DspKernelCalls, FftcmplxOtherRoutineCodesOnlyCopy) {
    for (int routine : {2, -1, 7}) {
        // lw is 30 here, so a block that wrongly allocated for these codes would leave a request
        // in the recording.
        BlockData b = fft_block(0, routine, 30);
        call(record_block("fftcmplx"), b, VEXIL_JOB_OUTPUTS);
        EXPECT_EQ(b.out, b.in);
    }
    EXPECT_TRUE(kernel_calls().empty());
    EXPECT_TRUE(allocation_sizes().empty());
}

TEST_F(DspKernelCalls, FftcmplxRefusedWorkAreaLeavesTheCopies) {
    BlockData b = fft_block(0, 1, kWorkLengthOf4);
    host::fail_next_allocations(1);
    call(record_block("fftcmplx"), b, VEXIL_JOB_OUTPUTS);
    EXPECT_EQ(host::error_codes(), Ints{VEXIL_ERROR_MEMORY});
    EXPECT_TRUE(kernel_calls().empty());
    EXPECT_EQ(b.out, b.in);
    EXPECT_EQ(host::allocation_counts().frees, 0);
    // A work length whose byte count passes the host's int is a parameter
    // error, refused before anything is written, without a wrapped request.
    host::clear_errors();
    allocation_sizes().clear();
    BlockData huge = fft_block(0, 1, INT_MAX / 4);
    call(record_block("fftcmplx"), huge, VEXIL_JOB_OUTPUTS);
    EXPECT_EQ(host::error_codes(), Ints{VEXIL_ERROR_PARAMETER});
    EXPECT_TRUE(allocation_sizes().empty());
    EXPECT_EQ(huge.out, (std::vector<Doubles>{Doubles(4, kUntouched), Doubles(4, kUntouched)}));
}

}  // namespace
}  // namespace vexil::test
