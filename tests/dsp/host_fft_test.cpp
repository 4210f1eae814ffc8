// The host's FFT routines against a direct DFT, both directions, and the
// calls they refuse.
#include <gtest/gtest.h>

#include <fftw3.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "child_process.h"
#include "dft_reference.h"
#include "vexil_host_fft.h"
#include "vexil_types.h"

namespace vexil::test {
namespace {

enum Direction { kDirect = -1, kInverse = +1 };

void expect_close(const ComplexVector &got, const ComplexVector &want, const char *what,
                  int n) {
    double scale = 1.0;
    for (size_t k = 0; k < want.re.size(); ++k)
        scale = std::max({scale, std::abs(want.re[k]), std::abs(want.im[k])});
    for (size_t k = 0; k < want.re.size(); ++k) {
        EXPECT_NEAR(got.re[k], want.re[k], 1e-12 * scale) << what << " n " << n << " bin " << k;
        EXPECT_NEAR(got.im[k], want.im[k], 1e-12 * scale) << what << " n " << n << " bin " << k;
    }
}

int radix842(int inv, ComplexVector &x) {
    int n = static_cast<int>(x.re.size()), ierr = -1;
    fft842_(&inv, &n, x.re.data(), x.im.data(), &ierr);
    return ierr;
}

int mixed_radix(int isn, ComplexVector &x, int lw, int nseg = 1, int nspn = 1) {
    int n = static_cast<int>(x.re.size()) / (nseg * nspn), ierr = -1;
    std::vector<int> iw(static_cast<size_t>(std::max(lw, 1)), 0);
    dfft2_(x.re.data(), x.im.data(), &nseg, &n, &nspn, &isn, &ierr, iw.data(), &lw);
    return ierr;
}

TEST(HostFft, Radix842MatchesTheDirectDft) {
    for (int n : {2, 4, 8, 16, 32, 64, 512, 1024}) {
        const ComplexVector x = test_signal(n);
        ComplexVector y = x;
        ASSERT_EQ(radix842(0, y), 0);
        expect_close(y, dft(x, kDirect), "direct", n);
        y = x;
        ASSERT_EQ(radix842(1, y), 0);
        expect_close(y, dft(x, kInverse), "inverse", n);
    }
}

TEST(HostFft, Radix842LargestLengthRoundTrips) {
    const int n = 1 << 15;
    const ComplexVector x = test_signal(n);
    ComplexVector y = x;
    ASSERT_EQ(radix842(0, y), 0);
    for (long k : {0L, 1L, 12345L, 32767L}) {
        double re, im;
        dft_bin(x, k, kDirect, re, im);
        EXPECT_NEAR(y.re[static_cast<size_t>(k)], re, 1e-9);
        EXPECT_NEAR(y.im[static_cast<size_t>(k)], im, 1e-9);
    }
    ASSERT_EQ(radix842(1, y), 0);
    for (int j = 0; j < n; ++j) {
        ASSERT_NEAR(y.re[static_cast<size_t>(j)], x.re[static_cast<size_t>(j)], 1e-12);
        ASSERT_NEAR(y.im[static_cast<size_t>(j)], x.im[static_cast<size_t>(j)], 1e-12);
    }
}

TEST(HostFft, Radix842RefusesOtherLengthsAndLeavesTheData) {
    for (int n : {-8, 0, 1, 3, 6, 12, 1 << 16}) {
        ComplexVector x = test_signal(std::max(n, 1));
        const ComplexVector before = x;
        int length = n, inv = 0, ierr = 0;
        fft842_(&inv, &length, x.re.data(), x.im.data(), &ierr);
        EXPECT_EQ(ierr, VEXIL_HOST_ROUTINE_REFUSED) << "n " << n;
        EXPECT_EQ(x.re, before.re);
        EXPECT_EQ(x.im, before.im);
    }
}

TEST(HostFft, MixedRadixMatchesTheDirectDftForAnyLength) {
    for (int n : {1, 2, 3, 5, 7, 12, 16, 60, 97, 210, 1000}) {
        const int lw = vexil_host_dfft2_work_length(n);
        const ComplexVector x = test_signal(n);
        ComplexVector y = x;
        ASSERT_EQ(mixed_radix(kDirect, y, lw), 0) << "n " << n;
        expect_close(y, dft(x, kDirect), "direct", n);
        y = x;
        ASSERT_EQ(mixed_radix(kInverse, y, lw), 0) << "n " << n;
        expect_close(y, dft(x, kInverse), "inverse", n);
    }
}

TEST(HostFft, MixedRadixSignsBeyondOneChooseTheDirection) {
    const ComplexVector x = test_signal(12);
    ComplexVector y = x;
    ASSERT_EQ(mixed_radix(-5, y, 100), 0);
    expect_close(y, dft(x, kDirect), "isn -5", 12);
    y = x;
    ASSERT_EQ(mixed_radix(3, y, 100), 0);
    expect_close(y, dft(x, kInverse), "isn 3", 12);
}

TEST(HostFft, MixedRadixTransformsSegmentsAndSpans) {
    // Two segments of length 6, three interleaved transforms in each:
    // value j of transform p of segment s sits at (s*6 + j)*3 + p.
    const int nseg = 2, n = 6, nspn = 3;
    const ComplexVector x = test_signal(nseg * n * nspn);
    ComplexVector y = x;
    ASSERT_EQ(mixed_radix(kDirect, y, vexil_host_dfft2_work_length(n), nseg, nspn), 0);
    for (int s = 0; s < nseg; ++s)
        for (int p = 0; p < nspn; ++p) {
            ComplexVector one, got;
            for (int j = 0; j < n; ++j) {
                const size_t at = static_cast<size_t>((s * n + j) * nspn + p);
                one.re.push_back(x.re[at]);
                one.im.push_back(x.im[at]);
                got.re.push_back(y.re[at]);
                got.im.push_back(y.im[at]);
            }
            expect_close(got, dft(one, kDirect), "segment", n);
        }
}

TEST(HostFft, ThreadsTransformAtTheSameTime) {
    // Each thread plans and transforms lengths of its own and shared ones;
    // every thread works in its own buffer.
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &failures] {
            for (int round = 0; round < 20; ++round) {
                const int n = (round % 2 == 0) ? 48 : 40 + t;
                const ComplexVector x = test_signal(n);
                const ComplexVector want = dft(x, kDirect);
                ComplexVector y = x;
                int length = n, isn = kDirect, one = 1, ierr = -1, lw = 1000;
                std::vector<int> iw(1000);
                dfft2_(y.re.data(), y.im.data(), &one, &length, &one, &isn, &ierr, iw.data(),
                       &lw);
                for (int k = 0; k < n; ++k)
                    if (ierr != 0 || std::abs(y.re[k] - want.re[k]) > 1e-10 ||
                        std::abs(y.im[k] - want.im[k]) > 1e-10)
                        ++failures[static_cast<size_t>(t)];
            }
        });
    for (std::thread &th : threads) th.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

TEST(HostFft, InverseIsDividedByTheLengthToTheLastBit) {
    // Only bin 0 holds a value, so every unscaled sum of the inverse is
    // X[0] itself and each result must be X[0] / n rounded once.  Where
    // 1/n is inexact (12, 1000) multiplying by it would differ in the last
    // bit for these values; the tiny value is divided into the subnormal
    // range, where a power-of-two length must still round as the division.
    struct Case { int routine, n; double value; };
    const double tiny = 0x1.0000000000001p-1020;
    const Case cases[] = {
        {0, 8, 3.0},    {0, 1024, 0.1}, {0, 1024, tiny}, {0, 32768, 3.0},
        {1, 12, 7.0},   {1, 12, 0.1},   {1, 12, 5.0},    {1, 1000, 3.0},
        {1, 97, 0.1},   {1, 1024, tiny},
    };
    for (const Case &c : cases) {
        ComplexVector x{std::vector<double>(static_cast<size_t>(c.n), 0.0),
                        std::vector<double>(static_cast<size_t>(c.n), 0.0)};
        x.re[0] = c.value;
        x.im[0] = -3.0 * c.value;
        const int ierr = c.routine == 0
                             ? radix842(1, x)
                             : mixed_radix(kInverse, x, vexil_host_dfft2_work_length(c.n));
        ASSERT_EQ(ierr, 0) << "n " << c.n;
        const double re = c.value / c.n, im = -3.0 * c.value / c.n;
        int wrong = 0;
        for (int j = 0; j < c.n; ++j)
            if (x.re[static_cast<size_t>(j)] != re || x.im[static_cast<size_t>(j)] != im) ++wrong;
        EXPECT_EQ(wrong, 0) << "routine " << c.routine << " n " << c.n << " value " << c.value;
    }
}

// One call of a host routine on a thread: routine 0 is fft842_, 1 dfft2_.
struct Call { int routine, n, nseg, nspn, sign; };

// The transform `call` should give: each of the nseg * nspn interleaved
// transforms on its own.
ComplexVector expected(const Call &c, const ComplexVector &x) {
    ComplexVector y = x;
    for (int s = 0; s < c.nseg; ++s)
        for (int p = 0; p < c.nspn; ++p) {
            ComplexVector one;
            for (int j = 0; j < c.n; ++j) {
                const size_t at = static_cast<size_t>((s * c.n + j) * c.nspn + p);
                one.re.push_back(x.re[at]);
                one.im.push_back(x.im[at]);
            }
            const ComplexVector t = dft(one, c.sign);
            for (int j = 0; j < c.n; ++j) {
                const size_t at = static_cast<size_t>((s * c.n + j) * c.nspn + p);
                y.re[at] = t.re[static_cast<size_t>(j)];
                y.im[at] = t.im[static_cast<size_t>(j)];
            }
        }
    return y;
}

// Wrong bins of one call, against the direct DFT.
int wrong_bins(const Call &c) {
    const ComplexVector x = test_signal(c.n * c.nseg * c.nspn);
    const ComplexVector want = expected(c, x);
    ComplexVector y = x;
    const int ierr =
        c.routine == 0
            ? radix842(c.sign > 0 ? 1 : 0, y)
            : mixed_radix(c.sign, y, vexil_host_dfft2_work_length(c.n), c.nseg, c.nspn);
    if (ierr != 0) return static_cast<int>(y.re.size());
    int wrong = 0;
    for (size_t k = 0; k < y.re.size(); ++k)
        if (std::abs(y.re[k] - want.re[k]) > 1e-10 || std::abs(y.im[k] - want.im[k]) > 1e-10)
            ++wrong;
    return wrong;
}

// Consecutive calls that differ from the one before in one part of the
// shape each: the direction, the length, the segments, the span, with the
// same number of values; and both routines on the same length.
const Call kAlternatingCalls[] = {
    {0, 64, 1, 1, kDirect}, {0, 64, 1, 1, kInverse}, {1, 64, 1, 1, kInverse},
    {1, 64, 1, 1, kDirect}, {1, 12, 1, 1, kDirect},  {1, 6, 2, 1, kDirect},
    {1, 6, 1, 2, kDirect},  {1, 6, 1, 2, kInverse},  {1, 12, 1, 1, kInverse},
    {0, 16, 1, 1, kDirect}, {0, 64, 1, 1, kDirect},
};
constexpr int kCallCount = sizeof kAlternatingCalls / sizeof kAlternatingCalls[0];

TEST(HostFft, AlternatingShapesAndDirectionsOnOneThread) {
    // Twice through: the second round meets every shape again, each right
    // after a different one.
    for (int round = 0; round < 2; ++round)
        for (const Call &c : kAlternatingCalls)
            EXPECT_EQ(wrong_bins(c), 0) << "round " << round << " routine " << c.routine
                                        << " n " << c.n << " nseg " << c.nseg << " nspn "
                                        << c.nspn << " sign " << c.sign;
}

TEST(HostFft, AlternatingShapesAndDirectionsOnSeveralThreads) {
    // Each thread goes through the same calls from a different start, so
    // that the threads plan and reuse the shapes in different orders.
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 3 * kCallCount; ++i)
                failures[static_cast<size_t>(t)] +=
                    wrong_bins(kAlternatingCalls[(i + 3 * t) % kCallCount]);
        });
    for (std::thread &th : threads) th.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

TEST(HostFft, MixedRadixRefusesAndLeavesTheData) {
    // (n, lw, isn, nseg, nspn): work length one short; the exact length is
    // taken; a length d cannot lay out; n, nseg, nspn below 1; no sign.
    struct Case { int n, lw, isn, nseg, nspn, ierr; };
    const Case cases[] = {
        {60, 67, -1, 1, 1, 1}, {60, 68, -1, 1, 1, 0}, {16, 48, 1, 1, 1, 1},
        {0, 100, -1, 1, 1, 1}, {-4, 100, -1, 1, 1, 1}, {4, 100, -1, 0, 1, 1},
        {4, 100, -1, 1, 0, 1}, {4, 100, 0, 1, 1, 1},   {1, 0, -1, 1, 1, 0},
    };
    for (const Case &c : cases) {
        ComplexVector x = test_signal(std::max(c.n, 1));
        const ComplexVector before = x;
        int n = c.n, lw = c.lw, isn = c.isn, nseg = c.nseg, nspn = c.nspn, ierr = -1;
        std::vector<int> iw(200, 0);
        dfft2_(x.re.data(), x.im.data(), &nseg, &n, &nspn, &isn, &ierr, iw.data(), &lw);
        EXPECT_EQ(ierr, c.ierr) << "n " << c.n << " lw " << c.lw;
        if (c.ierr != 0) {
            EXPECT_EQ(x.re, before.re);
            EXPECT_EQ(x.im, before.im);
        }
    }
}

// The callers' arrays are wherever the host put its ports: an array eight
// bytes off the vector alignment gets the same bits as an aligned one, the
// real and imaginary parts each way, in both directions, for lengths of
// both layouts the routine uses.
TEST(HostFft, ArraysOfAnyAlignmentGiveTheSameBits) {
    for (int n : {32, 64, 1024, 2048, 4096}) {
        const ComplexVector x = test_signal(n);
        for (int inv : {0, 1}) {
            ComplexVector aligned = x;
            ASSERT_EQ(radix842(inv, aligned), 0);
            for (int offset_re : {0, 1})
                for (int offset_im : {0, 1}) {
                    std::vector<double> re(static_cast<size_t>(n) + 1), im(static_cast<size_t>(n) + 1);
                    std::copy(x.re.begin(), x.re.end(), re.begin() + offset_re);
                    std::copy(x.im.begin(), x.im.end(), im.begin() + offset_im);
                    int length = n, direction = inv, ierr = -1;
                    fft842_(&direction, &length, re.data() + offset_re, im.data() + offset_im, &ierr);
                    ASSERT_EQ(ierr, 0);
                    EXPECT_EQ(std::memcmp(re.data() + offset_re, aligned.re.data(), n * sizeof(double)), 0)
                        << "n " << n << " inv " << inv << " offsets " << offset_re << offset_im;
                    EXPECT_EQ(std::memcmp(im.data() + offset_im, aligned.im.data(), n * sizeof(double)), 0)
                        << "n " << n << " inv " << inv << " offsets " << offset_re << offset_im;
                }
        }
    }
}

// The bits of both directions of fft842_ on x, worked out in a child
// process that nothing of this one's later planning can reach.
std::vector<double> radix842_in_a_child(const ComplexVector &x) {
    const size_t n = x.re.size();
    return doubles_from_a_child(4 * n, [&](double *out) {
        for (int inv : {0, 1}) {
            ComplexVector y = x;
            radix842(inv, y);
            std::copy(y.re.begin(), y.re.end(), out + 2 * n * static_cast<size_t>(inv));
            std::copy(y.im.begin(), y.im.end(), out + 2 * n * static_cast<size_t>(inv) + n);
        }
    });
}

// FFTW answers a request from its wisdom when the process already planned
// the same problem more thoroughly.  A program that measured plans of its
// own (or a library beside the host) must not change the host's
// algorithm, whose results would then depend on that timing: the host
// gives the bits of a process that never measured anything.
TEST(HostFft, PlansMeasuredElsewhereInTheProcessLeaveTheBitsAlone) {
    // Lengths of both layouts, planned by no other test of this program.
    for (int n : {2048, 8192}) {
        const ComplexVector x = test_signal(n);
        const std::vector<double> untouched = radix842_in_a_child(x);
        ASSERT_EQ(untouched.size(), 4u * n);

        fftw_complex *a = fftw_alloc_complex(n), *b = fftw_alloc_complex(n);
        for (int sign : {FFTW_FORWARD, FFTW_BACKWARD})
            fftw_destroy_plan(fftw_plan_dft_1d(n, a, b, sign, FFTW_MEASURE));
        fftw_free(a);
        fftw_free(b);

        for (int inv : {0, 1}) {
            ComplexVector y = x;
            ASSERT_EQ(radix842(inv, y), 0);
            const double *want = untouched.data() + 2 * n * inv;
            EXPECT_EQ(std::memcmp(y.re.data(), want, n * sizeof(double)), 0) << "n " << n << " inv " << inv;
            EXPECT_EQ(std::memcmp(y.im.data(), want + n, n * sizeof(double)), 0) << "n " << n << " inv " << inv;
        }
    }
}

}  // namespace
}  // namespace vexil::test
