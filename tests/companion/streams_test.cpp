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

}  // namespace
}  // namespace vexil::test
