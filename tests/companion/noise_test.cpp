// Noise and random symbols: the laws they follow, within statistical
// bounds, and the reproducibility of the companion's own generator.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernels.h"

namespace vexil::test {
namespace {

struct Moments {
    double mean = 0, variance = 0, kurtosis = 0;
    double below = 1e300, above = -1e300;
};

Moments moments(const std::vector<double> &v) {
    Moments m;
    for (double x : v) {
        m.mean += x;
        m.below = std::min(m.below, x);
        m.above = std::max(m.above, x);
    }
    m.mean /= static_cast<double>(v.size());
    double m4 = 0;
    for (double x : v) {
        const double d = x - m.mean;
        m.variance += d * d;
        m4 += d * d * d * d;
    }
    m.variance /= static_cast<double>(v.size());
    m4 /= static_cast<double>(v.size());
    m.kurtosis = m4 / (m.variance * m.variance);
    return m;
}

double correlation(const std::vector<double> &a, const std::vector<double> &b) {
    const Moments ma = moments(a), mb = moments(b);
    double c = 0;
    for (std::size_t i = 0; i < a.size(); ++i) c += (a[i] - ma.mean) * (b[i] - mb.mean);
    return c / static_cast<double>(a.size()) / std::sqrt(ma.variance * mb.variance);
}

constexpr int kSamples = 400000;
// Bounds of about five standard errors: a correct generator fails them far
// less than once in a million runs, and the seed is fixed anyway.
const double kFive = 5.0 / std::sqrt(static_cast<double>(kSamples));

TEST(Noiseiq, IndependentGaussianPairsOfTheGivenMeanAndDeviation) {
    int n = kSamples;
    double sigma = 2.0, mu = 0.5;
    std::vector<double> I(kSamples), Q(kSamples);
    KERNEL(noiseiq_c)(&n, &sigma, &mu, I.data(), Q.data());
    for (const auto *v : {&I, &Q}) {
        const Moments m = moments(*v);
        EXPECT_NEAR(m.mean, mu, kFive * sigma);
        EXPECT_NEAR(m.variance, sigma * sigma, kFive * std::sqrt(2.0) * sigma * sigma);
        EXPECT_NEAR(m.kurtosis, 3.0, kFive * std::sqrt(24.0));
        // Gaussian tails: beyond 4 sigma in a run this long (about 25 each side).
        EXPECT_LT(m.below, mu - 4.0 * sigma);
        EXPECT_GT(m.above, mu + 4.0 * sigma);
        std::size_t beyond3 = 0;
        for (double x : *v) beyond3 += std::fabs(x - mu) > 3.0 * sigma;
        // P(|N| > 3) = 0.0026998
        EXPECT_NEAR(static_cast<double>(beyond3) / kSamples, 0.0026998, 5.0 * std::sqrt(0.0027 / kSamples));
    }
    EXPECT_NEAR(correlation(I, Q), 0.0, kFive);
    // Consecutive values are independent too.
    std::vector<double> head(I.begin(), I.end() - 1), next(I.begin() + 1, I.end());
    EXPECT_NEAR(correlation(head, next), 0.0, kFive);
}

// Chi-square of the counts in bins of 0.1 sigma from -4 to 4 and the two
// tails beyond, against the normal law: the density has to be right
// everywhere, not only in its first moments.
TEST(Noiseblk, GaussianValuesFollowTheNormalLawBinByBin) {
    const int n_draws = 2000000;
    int n = n_draws, kind = 1;
    double spread = 1.0, mean = 0.0;
    std::vector<double> g(static_cast<std::size_t>(n_draws));
    KERNEL(noiseblk_c)(&n, &kind, &spread, &mean, g.data());
    const int bins = 82;  // tail, 80 bins, tail
    std::vector<double> count(bins, 0.0);
    for (double v : g) {
        int b = v < -4.0 ? 0 : (v >= 4.0 ? bins - 1 : 1 + static_cast<int>(std::floor((v + 4.0) * 10.0)));
        if (v >= -4.0 && v < 4.0) b = std::min(std::max(b, 1), bins - 2);  // rounding at the edges
        count[static_cast<std::size_t>(b)] += 1;
    }
    auto cdf = [](double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); };
    double chi2 = 0.0;
    for (int b = 0; b < bins; ++b) {
        const double lo = b == 0 ? -INFINITY : -4.0 + 0.1 * (b - 1);
        const double hi = b == bins - 1 ? INFINITY : -4.0 + 0.1 * b;
        const double expected = n_draws * (cdf(hi) - cdf(lo));
        chi2 += (count[static_cast<std::size_t>(b)] - expected) * (count[static_cast<std::size_t>(b)] - expected) / expected;
    }
    const double df = bins - 1;
    EXPECT_LT(chi2, df + 6.0 * std::sqrt(2.0 * df)) << "chi-square " << chi2 << " on " << df;
    // Values well into the tail exist, and none beyond what 53-bit draws allow.
    const Moments m = moments(g);
    EXPECT_LT(m.below, -4.5);
    EXPECT_GT(m.above, 4.5);
}

TEST(Noiseblk, GaussianAndUniformKinds) {
    int n = kSamples, gaussian = 1, uniform = 2;
    double spread = 0.3, mean = 6.283185307179586;
    std::vector<double> g(kSamples), u(kSamples);
    KERNEL(noiseblk_c)(&n, &gaussian, &spread, &mean, g.data());
    KERNEL(noiseblk_c)(&n, &uniform, &spread, &mean, u.data());
    const Moments mg = moments(g), mu = moments(u);
    EXPECT_NEAR(mg.mean, mean, kFive * spread);
    EXPECT_NEAR(mg.variance, spread * spread, kFive * std::sqrt(2.0) * spread * spread);
    // Uniform on [mean - spread, mean + spread): variance spread^2 / 3.
    EXPECT_NEAR(mu.mean, mean, kFive * spread);
    EXPECT_NEAR(mu.variance, spread * spread / 3.0, kFive * spread * spread);
    EXPECT_GE(mu.below, mean - spread);
    EXPECT_LT(mu.above, mean + spread);
    EXPECT_LT(mu.below, mean - 0.999 * spread);
    EXPECT_GT(mu.above, mean + 0.999 * spread);
}

TEST(Noiseblk, OtherKindsAndEmptyCountsWriteNothing) {
    for (auto [count, kind] : {std::pair{3, 0}, {3, 3}, {3, -1}, {0, 1}, {-4, 2}}) {
        int n = count, k = kind;
        double spread = 1, mean = 0, y[3] = {kUntouched, kUntouched, kUntouched};
        KERNEL(noiseblk_c)(&n, &k, &spread, &mean, y);
        EXPECT_EQ(y[0], kUntouched) << count << " " << kind;
    }
}

TEST(CompanionGenerator, FixedDefaultSeedPerThreadAndReseeding) {
    auto draw = [](int count) {
        int n = count;
        double sigma = 1, mu = 0;
        std::vector<double> I(static_cast<std::size_t>(count)), Q(static_cast<std::size_t>(count));
        KERNEL(noiseiq_c)(&n, &sigma, &mu, I.data(), Q.data());
        I.insert(I.end(), Q.begin(), Q.end());
        return I;
    };
    std::vector<double> first, second, seeded_a, seeded_b, after_other;
    on_fresh_thread([&] { first = draw(50); });
    on_fresh_thread([&] {
        second = draw(50);
        KERNEL(vexil_lib_seed)(12345);
        seeded_a = draw(50);
        KERNEL(vexil_lib_seed)(12345);
        // Another thread drawing meanwhile does not move this thread's state.
        on_fresh_thread([&] { after_other = draw(50); });
        seeded_b = draw(50);
    });
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, after_other);
    EXPECT_EQ(seeded_a, seeded_b);
    EXPECT_NE(first, seeded_a);
}

TEST(Genint, AntipodalAndIndexModes) {
    auto genint = KERNEL(genint_c);
    int n = kSamples, bits = 0, antipodal = 0;
    std::vector<double> y(kSamples);
    genint(&n, &bits, &antipodal, y.data());
    double plus = 0;
    for (double v : y) {
        ASSERT_TRUE(v == 1.0 || v == -1.0);
        plus += (v == 1.0);
    }
    EXPECT_NEAR(plus / kSamples, 0.5, kFive * 0.5);
    // Indices of 3 bits: each of the 8 values about equally often.
    int three = 3, index = 1;
    genint(&n, &three, &index, y.data());
    std::vector<double> counts(8, 0.0);
    for (double v : y) {
        ASSERT_TRUE(v >= 0 && v <= 7 && v == std::floor(v)) << v;
        counts[static_cast<std::size_t>(v)] += 1;
    }
    for (double c : counts) EXPECT_NEAR(c / kSamples, 0.125, kFive * std::sqrt(0.125 * 0.875));
    // The widest words reach the top of their range; no width is undefined.
    int m = 1000;
    for (int b : {31, 32, 40}) {
        int w = b;
        genint(&m, &w, &index, y.data());
        double top = 0;
        for (int i = 0; i < m; ++i) top = std::max(top, y[static_cast<std::size_t>(i)]);
        EXPECT_GT(top, std::ldexp(0.99, std::min(b, 32)));
        EXPECT_LT(top, std::ldexp(1.0, std::min(b, 32)));
    }
    for (int b : {0, -3}) {
        int w = b, four = 4;
        genint(&four, &w, &index, y.data());
        for (int i = 0; i < 4; ++i) EXPECT_EQ(y[static_cast<std::size_t>(i)], 0.0);
    }
    int other = 2, four = 4;
    y[0] = kUntouched;
    genint(&four, &three, &other, y.data());
    EXPECT_EQ(y[0], kUntouched);
}

}  // namespace
}  // namespace vexil::test
