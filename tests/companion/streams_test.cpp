// Streams of the companion generator: a work item's stream depends only on
// the seed and the item, never on the thread that draws it.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "kernels.h"

namespace vexil::test {
namespace {

// 64 draws of 30 bits from the calling thread's generator.
std::vector<double> draws() {
    int n = 64, bits = 30, mode = 1;
    std::vector<double> y(64);
    KERNEL(genint_c)(&n, &bits, &mode, y.data());
    return y;
}

std::vector<double> stream(unsigned long long seed, unsigned long long point,
                           unsigned long long replica) {
    std::vector<double> y;
    on_fresh_thread([&] {
        KERNEL(vexil_lib_seed)(seed);
        KERNEL(vexil_lib_jump)(point, replica);
        y = draws();
    });
    return y;
}

TEST(CompanionStreams, TheFirstItemIsTheSeedsOwnStream) {
    std::vector<double> seeded;
    on_fresh_thread([&] {
        KERNEL(vexil_lib_seed)(7);
        seeded = draws();
    });
    EXPECT_EQ(stream(7, 0, 0), seeded);
}

TEST(CompanionStreams, EveryItemHasItsOwnReproducibleStream) {
    std::set<std::vector<double>> seen;
    for (unsigned long long point = 0; point < 3; ++point)
        for (unsigned long long replica = 0; replica < 3; ++replica) {
            const std::vector<double> y = stream(7, point, replica);
            EXPECT_EQ(y, stream(7, point, replica)) << point << "," << replica;
            EXPECT_TRUE(seen.insert(y).second) << point << "," << replica;
        }
    EXPECT_NE(stream(7, 1, 0), stream(8, 1, 0));
}

// The Gaussian kernels draw long calls from four lanes made from the
// thread's generator: 100 pairs and 100 values, the lanes' path.
std::vector<double> gaussian_draws() {
    int n = 100, kind = 1;
    double sigma = 1, mu = 0, spread = 1, mean = 0;
    std::vector<double> I(100), Q(100), y(100);
    KERNEL(noiseiq_c)(&n, &sigma, &mu, I.data(), Q.data());
    KERNEL(noiseblk_c)(&n, &kind, &spread, &mean, y.data());
    I.insert(I.end(), Q.begin(), Q.end());
    I.insert(I.end(), y.begin(), y.end());
    return I;
}

// The item's Gaussian stream, on a thread that has drawn from its lanes
// before the seed when `used` (the seed and the jump start them afresh).
std::vector<double> gaussian_stream(unsigned long long seed, unsigned long long point,
                                    unsigned long long replica, bool used) {
    std::vector<double> y;
    on_fresh_thread([&] {
        if (used) gaussian_draws();
        KERNEL(vexil_lib_seed)(seed);
        KERNEL(vexil_lib_jump)(point, replica);
        y = gaussian_draws();
    });
    return y;
}

TEST(CompanionStreams, GaussianLanesFollowTheSeedAndTheItem) {
    std::set<std::vector<double>> seen;
    for (unsigned long long point = 0; point < 3; ++point)
        for (unsigned long long replica = 0; replica < 3; ++replica) {
            const std::vector<double> y = gaussian_stream(7, point, replica, false);
            EXPECT_EQ(y, gaussian_stream(7, point, replica, true)) << point << "," << replica;
            EXPECT_TRUE(seen.insert(y).second) << point << "," << replica;
        }
    EXPECT_NE(gaussian_stream(7, 1, 0, false), gaussian_stream(8, 1, 0, false));
}

}  // namespace
}  // namespace vexil::test
