// Pictures label their axes at round numbers, whatever the bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vexil_graphics_control.hpp"

namespace {

struct TickCase {
    double lo, hi;
    bool log;
    int intervals;
    std::vector<double> expected;
};

class AxisTicks : public ::testing::TestWithParam<TickCase> {};

TEST_P(AxisTicks, AreRoundNumbersInsideTheBounds) {
    const TickCase &c = GetParam();
    const std::vector<double> ticks = vexil::host::axis_major_ticks(c.lo, c.hi, c.log, c.intervals);
    ASSERT_EQ(ticks.size(), c.expected.size());
    for (std::size_t k = 0; k < ticks.size(); ++k)
        EXPECT_NEAR(ticks[k], c.expected[k], 1e-9 * std::fabs(c.expected[k]) + 1e-12) << k;
}

INSTANTIATE_TEST_SUITE_P(
    Scales, AxisTicks,
    ::testing::Values(
        // a scope's 0 ... 99.5 in 5 intervals: 0, 20, ..., not 19.9, 39.8
        TickCase{0, 99.5, false, 5, {0, 20, 40, 60, 80}},
        // a count up to 4570: 0, 1000, ..., not 914, 1828
        TickCase{0, 4570, false, 5, {0, 1000, 2000, 3000, 4000}},
        TickCase{-1, 1, false, 4, {-1, -0.5, 0, 0.5, 1}},
        TickCase{0.1, 0.7, false, 3, {0.2, 0.4, 0.6}},
        TickCase{2.3, 2.31, false, 2, {2.3, 2.305, 2.31}},
        // a bit-error rate axis: every decade
        TickCase{3e-6, 0.2, true, 5, {1e-5, 1e-4, 1e-3, 1e-2, 1e-1}},
        // logarithmic with a bound that is not positive: linear
        TickCase{0, 10, true, 5, {0, 2, 4, 6, 8, 10}}));

TEST(AxisTicks, DegenerateBoundsStillGiveTicks) {
    EXPECT_FALSE(vexil::host::axis_major_ticks(5, 5, false, 5).empty());
    EXPECT_FALSE(vexil::host::axis_major_ticks(NAN, 1, false, 5).empty());
    EXPECT_LE(vexil::host::axis_major_ticks(0, 1e300, false, 1000).size(), 60u);
}

}  // namespace
