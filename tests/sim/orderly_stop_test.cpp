// Wall-time limits as users and batch systems write them.
#include <gtest/gtest.h>

#include <stdexcept>

#include "orderly_stop.h"

namespace vexil::sim::test {
namespace {

TEST(WallTime, DurationsInUnitsAndInTheClocksOfBatchSystems) {
    const struct {
        const char *text;
        double seconds;
    } good[] = {{"45s", 45},         {"90m", 5400},      {"3h", 10800},      {"3h50m", 13800},
                {"1d12h", 129600},   {"0.5s", 0.5},      {"30", 30},         {"1:30", 90},
                {"1:30:00", 5400},   {"2-00:00:00", 172800}, {"1-12:00:00", 129600}};
    for (const auto &c : good) EXPECT_DOUBLE_EQ(stop::parse_duration(c.text), c.seconds) << c.text;
    for (const char *bad : {"", "h", "3x", "-5s", "1::2", "3h-", "abc", "1e999s", "nan"})
        EXPECT_THROW(stop::parse_duration(bad), std::invalid_argument) << bad;
}

}  // namespace
}  // namespace vexil::sim::test
