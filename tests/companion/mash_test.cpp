// MASH modulators: what a synthesizer designer relies on.  The output
// averages to the input, the states stay bounded, and the quantisation
// error is shaped by (1 - z^-1)^K: it rises by about 20·K dB per decade at
// low frequency.
#include <gtest/gtest.h>

#include <fftw3.h>

#include <cmath>
#include <random>
#include <vector>

#include "kernels.h"

namespace vexil::test {
namespace {

struct MashRun {
    std::vector<double> y, aux1, aux2;
    std::vector<double> z;  // the whole state after the run
};

// Runs a modulator of order K over x in blocks of `block` samples, from rest.
MashRun run_mash(int K, double r, const std::vector<double> &x, int block) {
    MashRun out;
    out.y.resize(x.size());
    out.aux1.resize(x.size());
    out.aux2.resize(x.size());
    out.z.assign(K == 1 ? 1 : (K == 2 ? 3 : 6), 0.0);
    std::vector<double> in(x);
    for (std::size_t i0 = 0; i0 < x.size(); i0 += static_cast<std::size_t>(block)) {
        int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), x.size() - i0));
        double rr = r;
        double *z = out.z.data();
        switch (K) {
            case 1: KERNEL(mash1_c)(&n, &rr, &in[i0], z, z + 1, &out.y[i0], &out.aux1[i0]); break;
            case 2: KERNEL(mash2_c)(&n, &rr, &in[i0], z, z + 2, &out.y[i0], &out.aux1[i0], &out.aux2[i0]); break;
            default: KERNEL(mash3_c)(&n, &rr, &in[i0], z, z + 3, &out.y[i0], &out.aux1[i0], &out.aux2[i0]); break;
        }
    }
    return out;
}

TEST(Mash, OutputAveragesToTheInputAndLevelsAreMultiplesOfR) {
    for (int K : {1, 2, 3}) {
        const double r = 0.5, dc = 0.3 * r;
        const std::vector<double> x(100000, dc);
        const MashRun run = run_mash(K, r, x, 1000);
        double sum = 0;
        for (double v : run.y) {
            sum += v;
            ASSERT_EQ(v / r, std::round(v / r));
            ASSERT_LE(std::fabs(v), ((1 << K) - 1) * r);
        }
        // Y = X - (1 - z^-1)^K S_K: the error telescopes, so the sum of the
        // outputs stays within a few r of the sum of the inputs.
        EXPECT_NEAR(sum / static_cast<double>(x.size()), dc, 8.0 * r / static_cast<double>(x.size())) << "K " << K;
    }
}

TEST(Mash, StatesStayWithinTheQuantiserLevels) {
    for (int K : {1, 2, 3}) {
        const double r = 2.0;
        const MashRun run = run_mash(K, r, random_vector(50000, 3, -r, r), 777);
        for (double s : run.aux1) ASSERT_LE(std::fabs(s), r) << "K " << K;
        for (int k = 0; k < K; ++k) EXPECT_LE(std::fabs(run.z[static_cast<std::size_t>(k)]), r);
        if (K > 1) {
            for (double y1 : run.aux2) ASSERT_EQ(std::fabs(y1), r);
        }
    }
}

TEST(Mash, BlockSizeDoesNotChangeTheOutput) {
    const auto x = random_vector(5000, 4, -0.9, 0.9);
    for (int K : {1, 2, 3}) {
        const MashRun whole = run_mash(K, 1.0, x, 5000);
        const MashRun pieces = run_mash(K, 1.0, x, 7);
        EXPECT_EQ(whole.y, pieces.y) << "K " << K;
        EXPECT_EQ(whole.z, pieces.z) << "K " << K;
    }
}

// Mean power of e in the band [f, 2f) (cycles per sample).  The error of
// a third-order modulator is 120 dB weaker at low frequency than near half
// the sample rate, so the periodogram is taken through a Kaiser window
// (beta = 20) whose side lobes lie far below that.
double band_power(const std::vector<double> &e, double f) {
    const int n = static_cast<int>(e.size());
    const double beta = 20.0, norm = std::cyl_bessel_i(0.0, beta);
    std::vector<double> in(e.size());
    for (int i = 0; i < n; ++i) {
        const double t = 2.0 * i / (n - 1) - 1.0;
        in[static_cast<std::size_t>(i)] = e[static_cast<std::size_t>(i)] * std::cyl_bessel_i(0.0, beta * std::sqrt(1.0 - t * t)) / norm;
    }
    std::vector<fftw_complex> spectrum(static_cast<std::size_t>(n / 2 + 1));
    fftw_plan p = fftw_plan_dft_r2c_1d(n, in.data(), spectrum.data(), FFTW_ESTIMATE);
    fftw_execute(p);
    fftw_destroy_plan(p);
    const int lo = static_cast<int>(f * n), hi = static_cast<int>(2 * f * n);
    double acc = 0;
    for (int k = lo; k < hi; ++k) {
        const auto &c = spectrum[static_cast<std::size_t>(k)];
        acc += c[0] * c[0] + c[1] * c[1];
    }
    return acc / (hi - lo);
}

TEST(Mash, ErrorIsTheLastStateDifferencedKTimes) {
    const auto x = random_vector(20000, 6, -0.7, 0.7);
    for (int K : {1, 2, 3}) {
        const MashRun run = run_mash(K, 1.0, x, 999);
        // e = -(1 - z^-1)^K s_K, from rest.
        std::vector<double> d(run.aux1);
        for (int k = 0; k < K; ++k)
            for (std::size_t i = d.size() - 1; i > 0; --i) d[i] -= d[i - 1];
        for (std::size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR(run.y[i] - x[i], -d[i], 1e-12) << "K " << K << " i " << i;
    }
}

TEST(Mash, ErrorSpectrumRisesTwentyKDecibelsPerDecade) {
    const std::size_t n = 1 << 18;
    const auto x = random_vector(n, 5, -0.5, 0.5);
    for (int K : {1, 2, 3}) {
        const MashRun run = run_mash(K, 1.0, x, 4096);
        std::vector<double> e(n);
        for (std::size_t i = 0; i < n; ++i) e[i] = run.y[i] - x[i];
        const double slope_db = 10.0 * std::log10(band_power(e, 0.02) / band_power(e, 0.002));
        EXPECT_NEAR(slope_db, 20.0 * K, 2.0) << "K " << K;
    }
}

TEST(Mash, EmptyCountsLeaveStateAlone) {
    int n = 0;
    double r = 1, x = 0.5, y = kUntouched, a1 = kUntouched, a2 = kUntouched;
    double z[6] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
    KERNEL(mash3_c)(&n, &r, &x, z, z + 3, &y, &a1, &a2);
    EXPECT_EQ(y, kUntouched);
    EXPECT_EQ(z[0], 0.1);
    EXPECT_EQ(z[5], 0.6);
}

}  // namespace
}  // namespace vexil::test
