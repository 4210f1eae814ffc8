// nfilter_c and convolr_c against the definition of a FIR filter: a direct
// convolution of the whole stream with the coefficients.
#include <gtest/gtest.h>

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "child_process.h"
#include "fir_reference.h"
#include "kernels.h"

namespace vexil::test {
namespace {

TEST(Nfilter, EqualsTheDirectConvolutionOfTheWholeStream) {
    expect_direct_convolution(KERNEL(nfilter_c));
}

TEST(Nfilter, StateHoldsTheLastInputsMostRecentFirst) {
    int n = 3, L = 4;
    double x[] = {1, 2, 3}, h[] = {1, 0, 0, 0}, y[3];
    double s[] = {-1, -2, -3, -4};
    KERNEL(nfilter_c)(&n, &L, x, h, y, s);
    EXPECT_EQ(std::vector<double>(s, s + 4), (std::vector<double>{3, 2, 1, -1}));
    EXPECT_EQ(std::vector<double>(y, y + 3), (std::vector<double>{1, 2, 3}));
    // A pure delay of three samples shows the history.
    double h3[] = {0, 0, 0, 1}, x2[] = {9, 9};
    n = 2;
    KERNEL(nfilter_c)(&n, &L, x2, h3, y, s);
    EXPECT_EQ(y[0], 1.0);
    EXPECT_EQ(y[1], 2.0);
}

TEST(Nfilter, CountsBelowOneWriteNothing) {
    for (auto [n, L] : {std::pair{0, 3}, {-2, 3}, {4, 0}, {4, -1}}) {
        double x[4] = {1, 2, 3, 4}, h[3] = {1, 1, 1}, y[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
        double s[3] = {5, 6, 7};
        KERNEL(nfilter_c)(&n, &L, x, h, y, s);
        EXPECT_EQ(y[0], kUntouched);
        EXPECT_EQ(s[0], 5.0);
    }
}

// One convolr_c call on a work area of six arrays of N values, as the
// blocks lay it out; the parts the caller does not fill hold NaN.
struct WorkArea {
    int N;
    std::vector<double> a;
    explicit WorkArea(int length)
        : N(length), a(6 * static_cast<std::size_t>(length), std::numeric_limits<double>::quiet_NaN()) {}
    double *seg(int k) { return a.data() + static_cast<std::ptrdiff_t>(k) * N; }

    void run(const double *x, int n, const std::vector<double> &h, double *state) {
        std::copy(x, x + n, seg(0));
        std::copy(h.begin(), h.end(), seg(2));
        int L = static_cast<int>(h.size());
        KERNEL(convolr_c)(&n, &L, &N, seg(0), seg(1), seg(2), seg(3), seg(4), seg(5), state);
    }
};

std::vector<double> convolr_in_blocks(const std::vector<double> &x, const std::vector<double> &h,
                                      int block, int N) {
    std::vector<double> state(h.size(), 0.0), y;
    for (std::size_t i0 = 0; i0 < x.size(); i0 += static_cast<std::size_t>(block)) {
        int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), x.size() - i0));
        WorkArea w(N);
        w.run(&x[i0], n, h, state.data());
        y.insert(y.end(), w.seg(4), w.seg(4) + n);
    }
    return y;
}

TEST(Convolr, ManyCallsEqualNfilterOnTheWholeStream) {
    struct Case { int taps, block, N; };
    const Case cases[] = {
        {5, 64, 64},       // short filter: direct
        {200, 512, 1024},  // long filter, room for the whole convolution: transform
        {200, 512, 600},   // the same filter without that room: direct
        {300, 100, 512},   // tail longer than the block
        {1, 33, 40},       // a single tap
        {64, 1, 64},       // one sample per call
        {100, 1000, 1200}, // two transform sections a call, joined across calls
        {64, 4096, 4200},  // many short sections, then a shorter last block
        {1024, 4096, 5200},  // long filter: the last, shorter block another length
    };
    const auto x = random_vector(6000, 11);
    for (const Case &c : cases) {
        const auto h = random_vector(static_cast<std::size_t>(c.taps), 12 + static_cast<unsigned>(c.taps));
        const auto expected = nfilter_in_blocks(x, h, 1000, false);
        const auto y = convolr_in_blocks(x, h, c.block, c.N);
        ASSERT_EQ(y.size(), expected.size());
        for (std::size_t i = 0; i < y.size(); ++i)
            ASSERT_NEAR(y[i], expected[i], 1e-12) << "L " << c.taps << " n " << c.block << " N " << c.N << " i " << i;
    }
}

TEST(Convolr, FilterChangedBetweenCallsOfOneSizeIsTheOneUsed) {
    // Two channels of the same sizes with different coefficients, called in
    // turn (as the I and Q branches are): each keeps its own filter.
    const int n = 256, L = 128, N = 512;
    const auto x = random_vector(2048, 21);
    const auto h1 = random_vector(L, 22), h2 = random_vector(L, 23);
    const auto e1 = nfilter_in_blocks(x, h1, 2048, false), e2 = nfilter_in_blocks(x, h2, 2048, false);
    std::vector<double> s1(L, 0.0), s2(L, 0.0);
    for (int i0 = 0; i0 < 2048; i0 += n) {
        WorkArea w1(N), w2(N);
        w1.run(&x[static_cast<std::size_t>(i0)], n, h1, s1.data());
        w2.run(&x[static_cast<std::size_t>(i0)], n, h2, s2.data());
        for (int i = 0; i < n; ++i) {
            ASSERT_NEAR(w1.seg(4)[i], e1[static_cast<std::size_t>(i0 + i)], 1e-12);
            ASSERT_NEAR(w2.seg(4)[i], e2[static_cast<std::size_t>(i0 + i)], 1e-12);
        }
    }
}

TEST(Convolr, ChannelsWhoseFiltersDifferInLengthOrInTheLastTapKeepTheirOwn) {
    // Channels called in turn, at counts that share one transform length,
    // each with a filter of its own: one the other's leading taps, two
    // apart in their last coefficient only, and more channels than the
    // filters a thread keeps per transform length.
    const int n = 256, N = 512;
    const auto x = random_vector(2048, 24);
    const auto base = random_vector(128, 25);
    auto last_tap_moved = base;
    last_tap_moved.back() += 0.5;
    std::vector<std::vector<double>> many;
    for (unsigned k = 0; k < 6; ++k) many.push_back(random_vector(128, 60 + k));
    const std::vector<std::vector<std::vector<double>>> cases = {
        {base, std::vector<double>(base.begin(), base.begin() + 120)},
        {base, last_tap_moved},
        many,
    };
    for (const auto &filters : cases) {
        std::vector<std::vector<double>> expected, states;
        for (const auto &h : filters) {
            expected.push_back(nfilter_in_blocks(x, h, 2048, false));
            states.emplace_back(h.size(), 0.0);
        }
        for (int i0 = 0; i0 < 2048; i0 += n)
            for (std::size_t c = 0; c < filters.size(); ++c) {
                WorkArea w(N);
                w.run(&x[static_cast<std::size_t>(i0)], n, filters[c], states[c].data());
                for (int i = 0; i < n; ++i)
                    ASSERT_NEAR(w.seg(4)[i], expected[c][static_cast<std::size_t>(i0 + i)], 1e-12)
                        << filters.size() << " channels, channel " << c << " i " << i0 + i;
            }
    }
}

TEST(Convolr, OutputsDoNotDependOnWhatTheThreadRanBefore) {
    // A thread keeps its transforms, their padded buffers and the last
    // filter between calls: a stream gives the same bits on a fresh thread
    // and on one that first ran longer sections at the same transform
    // length, with another filter, and other lengths.
    const auto x = random_vector(3000, 51), h = random_vector(100, 52);
    std::vector<double> fresh, used;
    on_fresh_thread([&] { fresh = convolr_in_blocks(x, h, 1000, 1200); });
    on_fresh_thread([&] {
        convolr_in_blocks(random_vector(2164, 53), random_vector(100, 54), 541, 700);
        convolr_in_blocks(random_vector(3000, 55), random_vector(300, 56), 700, 1024);
        used = convolr_in_blocks(x, h, 1000, 1200);
    });
    EXPECT_EQ(fresh, used);
}

TEST(Convolr, PlansMeasuredElsewhereInTheProcessLeaveTheBitsAlone) {
    // FFTW answers a request from its wisdom when the process planned the
    // same transform more thoroughly before: a program that measures plans
    // of its own must not change the kernel's algorithm, whose rounding
    // would then follow that timing.  The convolution gives the bits of a
    // process that never measured anything.
    const auto x = random_vector(2048, 61), h = random_vector(128, 62);
    const std::vector<double> untouched = doubles_from_a_child(x.size(), [&](double *out) {
        const std::vector<double> y = convolr_in_blocks(x, h, 512, 640);
        std::copy(y.begin(), y.end(), out);
    });
    ASSERT_EQ(untouched.size(), x.size());
    // Every complex length the kernel's transforms of real sections of
    // this block may take.
    for (int M : {48, 64, 72, 80, 96, 100, 128, 160, 200, 240, 256, 320, 400, 512, 640, 768, 1024}) {
        fftw_complex *a = fftw_alloc_complex(static_cast<size_t>(M)), *b = fftw_alloc_complex(static_cast<size_t>(M));
        for (int sign : {FFTW_FORWARD, FFTW_BACKWARD})
            fftw_destroy_plan(fftw_plan_dft_1d(M, a, b, sign, FFTW_MEASURE));
        fftw_free(a);
        fftw_free(b);
    }
    std::vector<double> y;
    on_fresh_thread([&] { y = convolr_in_blocks(x, h, 512, 640); });
    EXPECT_EQ(y, untouched);
}

TEST(Convolr, ThreadsConvolveAtOnceEachWithItsOwnPlans) {
    // Each thread plans its transform lengths while the others run theirs.
    const auto x = random_vector(8192, 31);
    struct Job { int taps, block; std::vector<double> expected, got; };
    std::vector<Job> jobs;
    for (int k = 0; k < 6; ++k) {
        Job j{100 + 37 * k, 300 + 50 * k, {}, {}};
        jobs.push_back(j);
    }
    for (Job &j : jobs) j.expected = nfilter_in_blocks(x, random_vector(static_cast<std::size_t>(j.taps), 40 + static_cast<unsigned>(j.taps)), 8192, false);
    std::vector<std::thread> threads;
    for (Job &j : jobs)
        threads.emplace_back([&x, &j] {
            const auto h = random_vector(static_cast<std::size_t>(j.taps), 40 + static_cast<unsigned>(j.taps));
            j.got = convolr_in_blocks(x, h, j.block, 2 * j.block + j.taps);
        });
    for (auto &t : threads) t.join();
    for (const Job &j : jobs)
        for (std::size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(j.got[i], j.expected[i], 1e-12) << j.taps;
}

TEST(Convolr, ReadsOnlyWhatTheCallerFilledAndDefinesTheWholeOutputArray) {
    for (auto [n, L, N] : {std::tuple{100, 200, 512}, {100, 7, 128}, {300, 100, 300}}) {
        const auto x = random_vector(static_cast<std::size_t>(n), 5);
        const auto h = random_vector(static_cast<std::size_t>(L), 6);
        std::vector<double> state(static_cast<std::size_t>(L), 0.0);
        WorkArea w(N);
        w.run(x.data(), n, h, state.data());
        const double *out = w.seg(4);
        for (int i = 0; i < N; ++i) ASSERT_TRUE(std::isfinite(out[i])) << "N " << N << " i " << i;
        // After the outputs: the pending tail (also kept in the state), then zeros.
        for (int j = 0; j < L - 1 && n + j < N; ++j) EXPECT_EQ(out[n + j], state[static_cast<std::size_t>(j)]);
        for (int i = n + L - 1; i < N; ++i) EXPECT_EQ(out[i], 0.0);
        EXPECT_EQ(state[static_cast<std::size_t>(L - 1)], 0.0);  // L-1 values of memory suffice
    }
}

TEST(Convolr, RefusesCountsThatDoNotFitTheArrays) {
    for (auto [n, L, N] : {std::tuple{65, 3, 64}, {10, 65, 64}, {0, 3, 64}, {10, 0, 64}, {-1, 3, 64}}) {
        WorkArea w(64);
        std::vector<double> x(70, 1.0), h(70, 1.0), state(70, 0.25);
        std::copy(x.begin(), x.begin() + 64, w.seg(0));
        std::copy(h.begin(), h.begin() + 64, w.seg(2));
        std::fill(w.seg(4), w.seg(5), kUntouched);
        KERNEL(convolr_c)(&n, &L, &N, w.seg(0), w.seg(1), w.seg(2), w.seg(3), w.seg(4), w.seg(5), state.data());
        EXPECT_EQ(w.seg(4)[0], kUntouched) << n << " " << L;
        EXPECT_EQ(state[0], 0.25);
    }
}

}  // namespace
}  // namespace vexil::test
