// noiseblk, noiseblkv_c and ref_noise: the seeding, the exact draws of the
// shared random source, the half-logarithm Box-Muller and its statistics,
// the jittered clock and its refusals.
#include <gtest/gtest.h>

#include <cmath>

#include "block_harness.h"
#include "source_test_support.h"
#include "vexil_host_control.hpp"

namespace vexil::test {
namespace {

using NoiseKernelFn = void (*)(int *, int *, double *, double *, double *, double *);

// The comparisons below are mostly exact, so every angle has to be formed from this one double; a
// shorter 2 pi would change the last bits and fail them.
constexpr double kTwoPi = 6.283185307179586;

// Seeds whose very first raw draw is 0 and 32767, so that the open
// uniform draw has to skip it.
constexpr uint32_t kSeedFirstDrawZero = 20057;
// One step from 20057 gives 4294989752, which wraps modulo 2^32 to 22456, and its bits 16 to 30
// are 0. One step from 30091 leaves 2147428898, where those fifteen bits are all set, hence 32767.
constexpr uint32_t kSeedFirstDrawMax = 30091;

// The value of one element of the kernel from uniforms u1, u2.
double cosine_branch(double u1, double u2, double dev, double mean) {
    // There is no factor 2 under the root, so a unit dev gives a variance of 1/2, not 1. u1 must
    // lie strictly between 0 and 1: at 0 the logarithm is infinite.
    return dev * std::sqrt(-std::log(u1)) * std::cos(u2 * kTwoPi) + mean;
}
double sine_branch(double u1, double u2, double dev, double mean) {
    return dev * std::sqrt(-std::log(u1)) * std::sin(u2 * kTwoPi) + mean;
}

// The count n comes from dev alone, so mean must have the same length. The reals are n deviations
// followed by n means. Both outputs get width n in every mode, so that a test can see a port being
// left alone.
BlockData noise_block(int seed, int mode, std::vector<double> dev, std::vector<double> mean) {
    BlockData b;
    const int n = static_cast<int>(dev.size());
    b.rpar = dev;
    b.rpar.insert(b.rpar.end(), mean.begin(), mean.end());
    b.ipar = {seed, mode};
    b.outputs({n, n});
    return b;
}

TEST(NoiseSource, SeededModeTwoGivesTheWorkedExample) {
    on_fresh_source([] {
        // State 1 steps to 214013 + 2531011 = 2745024, and 2745024 >> 16 is 41.
        EXPECT_EQ(raw_draws(1, 1)[0], 41);
        auto noiseblk = record_block("noiseblk");
        BlockData b = noise_block(1, 2, {1.0}, {0.0});
        // Draw something first: job 6 must bring the source back to the seed.
        call(record_block("noiseblk"), b, VEXIL_JOB_OUTPUTS);
        call(noiseblk, b, VEXIL_JOB_REINIT);
        call(noiseblk, b, VEXIL_JOB_OUTPUTS);
        const double u1 = 41.0 / 32767.0;
        // The second raw draw is 18467. Neither it nor 41 is one of the skipped values, so raw
        // draws can stand in for the open uniforms here.
        const double u2 = raw_draws(1, 2)[1] / 32767.0;
        // With deviation 1 and mean 0 the scaling and the shift change nothing, so the bare
        // formula can be compared exactly.
        EXPECT_EQ(b.out[0][0], std::sqrt(-std::log(u1)) * std::cos(kTwoPi * u2));
        EXPECT_EQ(b.out[1][0], std::sqrt(-std::log(u1)) * std::sin(kTwoPi * u2));

        // The same seed gives the same values again.
        const auto first = b.out;
        call(noiseblk, b, VEXIL_JOB_REINIT);
        call(noiseblk, b, VEXIL_JOB_OUTPUTS);
        EXPECT_EQ(b.out, first);
    });
}

TEST(NoiseSource, SeedsOnlyAtJobSix) {
    on_fresh_source([] {
        auto noiseblk = record_block("noiseblk");
        // The seed 777 differs from the state 1 of a fresh thread, so a block that seeded itself
        // at any job called here would miss the expected value.
        BlockData b = noise_block(777, 0, {1.0}, {0.0});
        for (int job : {0, 2, 3, 4, 5, 9}) call(noiseblk, b, job);
        EXPECT_EQ(b.out[0][0], kUntouched) << "only job 1 writes";
        // Nothing above seeded or drew: the source is still at state 1.
        call(noiseblk, b, VEXIL_JOB_OUTPUTS);
        const auto u = open_uniforms(1, 2);
        EXPECT_EQ(b.out[0][0], cosine_branch(u[0], u[1], 1.0, 0.0));
    });
}

TEST(NoiseSource, RawDrawsZeroAndMaxAreSkipped) {
    for (uint32_t seed : {kSeedFirstDrawZero, kSeedFirstDrawMax}) {
        on_fresh_source([seed] {
            const auto raw = raw_draws(seed, 3);
            // Proves that the seed really starts with a skipped value; without this the test could
            // pass without reaching the skip.
            ASSERT_TRUE(raw[0] == 0 || raw[0] == 32767) << "seed " << seed;
            auto noiseblk = record_block("noiseblk");
            BlockData b = noise_block(static_cast<int>(seed), 0, {2.0}, {0.5});
            call(noiseblk, b, VEXIL_JOB_REINIT);
            call(noiseblk, b, VEXIL_JOB_OUTPUTS);
            // The skip moves both uniforms along by one: u1 comes from raw[1] and u2 from raw[2].
            EXPECT_EQ(b.out[0][0], cosine_branch(raw[1] / 32767.0, raw[2] / 32767.0, 2.0, 0.5))
                << "seed " << seed;
        });
    }
}

TEST(NoiseSource, ModesChooseBranchesAndPorts) {
    // One pair serves all the cases, because each of them runs on its own thread and so starts
    // again from state 1.
    const auto u = open_uniforms(1, 2);
    struct Case { int mode; double out1, out2; };
    const Case cases[] = {
        {0, cosine_branch(u[0], u[1], 1.5, 3.0), kUntouched},
        {1, sine_branch(u[0], u[1], 1.5, 3.0), kUntouched},
        {2, cosine_branch(u[0], u[1], 1.5, 3.0), sine_branch(u[0], u[1], 1.5, 3.0)},
        {3, kUntouched, kUntouched},
        {-1, kUntouched, kUntouched},
    };
    for (const Case &c : cases) {
        // Capturing c by reference holds because on_fresh_source joins the thread before it
        // returns.
        on_fresh_source([&c] {
            BlockData b = noise_block(1, c.mode, {1.5}, {3.0});
            call(record_block("noiseblk"), b, VEXIL_JOB_OUTPUTS);
            EXPECT_EQ(b.out[0][0], c.out1) << "mode " << c.mode;
            EXPECT_EQ(b.out[1][0], c.out2) << "mode " << c.mode;
        });
    }
}

TEST(NoiseSource, UnknownModeAndEmptyOutputDrawNothing) {
    on_fresh_source([] {
        BlockData unknown = noise_block(1, 3, {1.0}, {0.0});
        call(record_block("noiseblk"), unknown, VEXIL_JOB_OUTPUTS);
        BlockData empty = noise_block(1, 0, {}, {});
        call(record_block("noiseblk"), empty, VEXIL_JOB_OUTPUTS);
        BlockData probe = noise_block(1, 0, {1.0}, {0.0});
        call(record_block("noiseblk"), probe, VEXIL_JOB_OUTPUTS);
        // The probe shares the thread's source with the two calls before it. Getting the very
        // first pair shows that neither of them moved the state.
        const auto u = open_uniforms(1, 2);
        EXPECT_EQ(probe.out[0][0], cosine_branch(u[0], u[1], 1.0, 0.0));
    });
}

TEST(NoiseKernel, UnknownModeStillTakesTwoDrawsPerElement) {
    on_fresh_source([] {
        auto kernel = library_routine<NoiseKernelFn>("noiseblkv_c");
        int n = 3, mode = 7;
        double dev[] = {1, 1, 1}, mean[] = {0, 0, 0};
        double out1[3] = {kUntouched, kUntouched, kUntouched};
        // The second buffer may be null here, as neither mode 7 nor the later mode 0 writes a
        // sine.
        kernel(&n, &mode, dev, mean, out1, nullptr);
        EXPECT_EQ(out1[2], kUntouched);
        int one = 1, cosine = 0;
        kernel(&one, &cosine, dev, mean, out1, nullptr);
        // Three elements at two draws each use up u[0] to u[5], so the next element starts at
        // u[6]. The block, in contrast, draws nothing for an unknown mode.
        const auto u = open_uniforms(1, 8);
        EXPECT_EQ(out1[0], cosine_branch(u[6], u[7], 1.0, 0.0));
    });
}

TEST(NoiseKernel, PairsShareOneAmplitudeAndAngle) {
    on_fresh_source([] {
        auto kernel = library_routine<NoiseKernelFn>("noiseblkv_c");
        int n = 4, mode = 2;
        double dev[] = {1.0, 2.0, 0.5, 3.0}, mean[] = {0.0, -1.0, 10.0, 2.0};
        double c[4], s[4];
        kernel(&n, &mode, dev, mean, c, s);
        const auto u = open_uniforms(1, 8);
        for (int i = 0; i < 4; ++i) {
            const double radius = dev[i] * std::sqrt(-std::log(u[2 * i]));
            // Since cos^2 + sin^2 = 1, the distance from the mean is the amplitude whatever the
            // angle was. Subtracting the mean and taking the root both round, hence the tolerance.
            EXPECT_NEAR(std::hypot(c[i] - mean[i], s[i] - mean[i]), radius, 1e-12);
            EXPECT_EQ(c[i], cosine_branch(u[2 * i], u[2 * i + 1], dev[i], mean[i]));
            EXPECT_EQ(s[i], sine_branch(u[2 * i], u[2 * i + 1], dev[i], mean[i]));
        }
    });
}

TEST(NoiseKernel, StatisticsOverManyDraws) {
    on_fresh_source([] {
        auto kernel = library_routine<NoiseKernelFn>("noiseblkv_c");
        constexpr int kCount = 200000;
        const double dev_value = 2.0, mean_value = 1.5;
        std::vector<double> dev(kCount, dev_value), mean(kCount, mean_value);
        std::vector<double> c(kCount), s(kCount);
        int n = kCount, mode = 2;
        kernel(&n, &mode, dev.data(), mean.data(), c.data(), s.data());

        // The smallest raw draw that is kept is 1, so -log(u1) is at most log(32767), about
        // 10.397. With dev 2 no value can lie further than about 6.449 from the mean.
        const double bound = dev_value * std::sqrt(std::log(32767.0));
        EXPECT_NEAR(bound / dev_value, 3.2245, 1e-4);
        for (const auto *branch : {&c, &s}) {
            double sum = 0.0, sum_sq = 0.0, worst = 0.0;
            for (double v : *branch) {
                sum += v;
                // Squares are taken about the known mean, not the sample mean, so dividing by the
                // plain count needs no correction.
                sum_sq += (v - mean_value) * (v - mean_value);
                worst = std::max(worst, std::fabs(v - mean_value));
            }
            const double sample_mean = sum / kCount;
            const double variance = sum_sq / kCount;
            // Variance dev^2/2 = 2; the standard error of the mean is
            // sqrt(2 / 200000) ~ 0.0032, of the variance ~ 0.0063.
            EXPECT_NEAR(sample_mean, mean_value, 0.015);
            // Both tolerances are more than four standard errors wide. The source starts from a
            // fixed state, so the outcome is the same on each run.
            EXPECT_NEAR(variance, dev_value * dev_value / 2.0, 0.03);
            EXPECT_LE(worst, bound);
        }
    });
}

// ref_noise: rpar = (c, mu, T), z = (jitter, toggle), three event outputs.
BlockData jitter_clock(double c, double mu, double period) {
    BlockData b;
    b.rpar = {c, mu, period};
    b.z = {0.0, 0.0};
    b.outputs({1});
    b.event_outputs(3);
    return b;
}

// Here c sits under the root, unlike dev in cosine_branch, so the jitter has variance c / 2: c =
// 0.02 gives a standard deviation of 0.1. The order of the operations matters to the exact
// comparisons.
double jitter_from(double u1, double u2, double c, double mu) {
    return std::cos(u2 * kTwoPi) * std::sqrt(-(std::log(u1) * c)) + mu;
}

TEST(JitterClock, DrawsAtJobOneAndAlternatesJitteredOutputs) {
    on_fresh_source([] {
        host::reset();
        auto ref_noise = arglist_block("ref_noise");
        BlockData b = jitter_clock(0.02, 0.0, 1.0);
        b.t = 5.0;
        call(ref_noise, b, VEXIL_JOB_OUTPUTS);
        const auto u = open_uniforms(1, 2);
        // With u1 = 41/32767 and u2 = 18467/32767 this is about -0.337, so the jittered event
        // falls near 5.663, before the regular one at 6.0.
        const double v = jitter_from(u[0], u[1], 0.02, 0.0);
        EXPECT_EQ(b.z[0], v);
        EXPECT_EQ(b.out[0][0], v);

        call(ref_noise, b, VEXIL_JOB_EVENT_DATES);
        EXPECT_EQ(b.evout[0], 6.0);
        // The jitter is the one stored in z[0] at job 1, added to t + T = 5 + 1. Dating the events
        // draws nothing new.
        EXPECT_EQ(b.evout[1], 6.0 + v);
        EXPECT_EQ(b.evout[2], kUntouched);
        EXPECT_EQ(b.z[1], 1.0);

        // Puts the dates back to untouched; otherwise the date left in evout[1] by the first call
        // would hide whether the second one wrote it.
        b.event_outputs(3);
        call(ref_noise, b, VEXIL_JOB_EVENT_DATES);
        EXPECT_EQ(b.evout[0], 6.0);
        EXPECT_EQ(b.evout[1], kUntouched);
        // With the toggle at 1 the same jitter goes to the third output, and the toggle falls back
        // to 0.
        EXPECT_EQ(b.evout[2], 6.0 + v);
        EXPECT_EQ(b.z[1], 0.0);
        EXPECT_TRUE(host::error_codes().empty());
    });
}

TEST(JitterClock, RedrawsUntilTheIntegerPartIsWithinThePeriod) {
    on_fresh_source([] {
        host::reset();
        // A mean of 2.9 with T = 3: every jitter below 2.0 or at 3.0 and
        // beyond is redrawn; what is kept has integer part 0, 1 or 2.
        auto ref_noise = arglist_block("ref_noise");
        BlockData b = jitter_clock(1.0, 2.9, 3.0);
        // This gives 4000 pairs for 200 activations. Somewhat more than half of the jitters are
        // kept, so next stays far from the end.
        const auto u = open_uniforms(1, 8000);
        size_t next = 0;
        for (int activation = 0; activation < 200; ++activation) {
            call(ref_noise, b, VEXIL_JOB_OUTPUTS);
            double expected;
            // A rejected jitter costs two uniforms, and next carries on across activations, so the
            // expected values stay in step with the block. The negated comparison would reject a
            // NaN too.
            do {
                expected = jitter_from(u[next], u[next + 1], 1.0, 2.9);
                next += 2;
            } while (!(std::fabs(std::trunc(expected)) < 3.0));
            ASSERT_EQ(b.out[0][0], expected) << "activation " << activation;
            EXPECT_LT(std::fabs(std::trunc(b.out[0][0])), 3.0);
        }
        EXPECT_TRUE(host::error_codes().empty());
    });
}

TEST(JitterClock, RefusesPeriodsThatNoJitterCanMeet) {
    // Non-positive or NaN periods, and a mean so far out that no draw can
    // come back within the bound: reported, nothing written, no event dated.
    struct Case { double c, mu, period; };
    const Case cases[] = {
        {0.02, 0.0, 0.0}, {0.02, 0.0, -1.0}, {0.02, 0.0, std::nan("")},
        {0.02, 1e6, 1.0}, {0.0, 3.0, 2.5}, {-1.0, 0.0, 1.0},
    };
    for (const Case &c : cases) {
        on_fresh_source([&c] {
            host::reset();
            auto ref_noise = arglist_block("ref_noise");
            BlockData b = jitter_clock(c.c, c.mu, c.period);
            b.z = {0.25, 0.0};
            call(ref_noise, b, VEXIL_JOB_OUTPUTS);
            EXPECT_EQ(host::error_codes(), std::vector<int>{VEXIL_ERROR_PARAMETER}) << "mu " << c.mu << " T " << c.period;
            EXPECT_EQ(b.z[0], 0.25);
            EXPECT_EQ(b.out[0][0], kUntouched);
            if (!(c.period > 0.0)) {
                call(ref_noise, b, VEXIL_JOB_EVENT_DATES);
                EXPECT_EQ(b.evout, std::vector<double>(3, kUntouched));
                EXPECT_EQ(b.z[1], 0.0);
            }
        });
    }
}

TEST(JitterClock, IntegerPartBeyondThirtyTwoBitsIsStillBounded) {
    on_fresh_source([] {
        host::reset();
        // Mean 5e9, period 1e10: the jitter is near 5e9 and passes; with a
        // period of 3e9 none passes, even though a saturated 32-bit integer
        // part would have.
        auto ref_noise = arglist_block("ref_noise");
        BlockData passes = jitter_clock(1.0, 5e9, 1e10);
        call(ref_noise, passes, VEXIL_JOB_OUTPUTS);
        EXPECT_NEAR(passes.out[0][0], 5e9, 10.0);
        BlockData refused = jitter_clock(1.0, 5e9, 3e9);
        call(ref_noise, refused, VEXIL_JOB_OUTPUTS);
        EXPECT_EQ(refused.out[0][0], kUntouched);
        EXPECT_EQ(host::error_codes(), std::vector<int>{VEXIL_ERROR_PARAMETER});
    });
}

TEST(JitterClock, IgnoresOtherJobs) {
    on_fresh_source([] {
        auto ref_noise = arglist_block("ref_noise");
        BlockData b = jitter_clock(0.02, 0.0, 1.0);
        for (int job : {0, 2, 4, 5, 6, 9}) call(ref_noise, b, job);
        EXPECT_EQ(b.out[0][0], kUntouched);
        EXPECT_EQ(b.evout, std::vector<double>(3, kUntouched));
        // The toggle must stay at 0 as well, or the next date would go to the wrong output.
        EXPECT_EQ(b.z, (std::vector<double>{0.0, 0.0}));
    });
}

}  // namespace
}  // namespace vexil::test
