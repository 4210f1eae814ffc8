// gengold's initial advance with the real companion: a count of any size
// ends with the register contents (and last chip) that as many single chips
// give, checked against the registers' period and against single chips made
// by the companion itself.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "block_harness.h"
#include "vexil_host_control.hpp"

namespace vexil::test {
namespace {

using GoldFn = void (*)(int *, int *, double *, int *, int *, int *, int *);

// One generator pair per entry: ipar = {N, L.., B.., C.., D..}, z = first
// registers then second registers.
struct Pair {
    int stages, taps, taps_two;
    double first, second;
};

BlockData gold_bank(const std::vector<Pair> &pairs, double advances) {
    BlockData b;
    const int n = static_cast<int>(pairs.size());
    b.ipar = {n};
    for (int i = 0; i < n; ++i) b.ipar.push_back(1);
    for (const Pair &p : pairs) b.ipar.push_back(p.stages);
    for (const Pair &p : pairs) b.ipar.push_back(p.taps);
    for (const Pair &p : pairs) b.ipar.push_back(p.taps_two);
    for (const Pair &p : pairs) b.z.push_back(p.first);
    for (const Pair &p : pairs) b.z.push_back(p.second);
    b.rpar = {advances};
    b.outputs({n});
    return b;
}

// count mod m for a whole count held in a double, by its binary form
// count = mantissa * 2^exponent; independent of the block's reduction.
uint64_t whole_count_mod(double count, uint64_t m) {
    int exponent = 0;
    const double fraction = std::frexp(count, &exponent);
    const uint64_t mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
    uint64_t r = mantissa % m;
    for (int e = 53; e < exponent; ++e) r = (r * 2) % m;
    for (int e = exponent; e < 53; ++e) r = r * ((m + 1) / 2) % m;  // halving: 2 is invertible mod odd m
    return r;
}

TEST(GoldAdvance, HugeCountsGiveTheStateOfTheCountModuloThePeriod) {
    // x^5 + x^2 + 1 and x^5 + x^3 + 1 are primitive: every nonzero register
    // has period 31, so a pair runs through the same states every 31 chips.
    // Contents above the 5 stages are dropped at the first chip.
    const std::vector<Pair> pairs = {{5, 0b00101, 0b01001, 1.0, 19.0},
                                     {5, 0b00101, 0b01001, 7.0, 1000.0}};
    for (double advances : {1e121, 0x1p60 + 4096.0, 1e18, 3001.0, DBL_MAX}) {
        host::reset();
        BlockData huge = gold_bank(pairs, advances);
        call(record_block("gengold"), huge, VEXIL_JOB_INIT);
        // The same point of the cycle, one period on, by single chips.
        BlockData reduced = gold_bank(pairs, static_cast<double>(whole_count_mod(advances, 31) + 31));
        call(record_block("gengold"), reduced, VEXIL_JOB_INIT);
        EXPECT_EQ(huge.z, reduced.z) << advances;
        EXPECT_EQ(huge.out[0][0], reduced.out[0][0]) << "the last chip, for " << advances;
        EXPECT_TRUE(host::error_codes().empty()) << advances;
    }
}

TEST(GoldAdvance, LongCountsMatchSingleChipsOfTheCompanionForAnyTaps) {
    // Taps without bit 0 lose a bit per chip (the contents settle instead of
    // cycling), taps with many bits, the longest and shortest registers, and
    // stage counts the companion ignores.
    const Pair pairs[] = {
        {5, 0b00110, 0b10110, 1.0, 19.0},
        {31, 0x12345679, 0x0ABCDEF0, 123456789.0, 987654321.0},
        {1, 1, 0, 1.0, 1.0},
        {16, 0x002D, 0x8016, 40000.0, 3.0},
        {0, 5, 9, 6.0, 7.0},
        {40, 5, 9, 6.0, 7.0},
    };
    const int advances = 5000;
    auto gold_c = real_companion<GoldFn>("gold_c");
    for (const Pair &p : pairs) {
        BlockData b = gold_bank({p}, advances);
        call(record_block("gengold"), b, VEXIL_JOB_INIT);
        int stages = p.stages, one = 1, taps = p.taps, taps_two = p.taps_two;
        int s1 = static_cast<int>(p.first), s2 = static_cast<int>(p.second);
        double chip = kUntouched;
        for (int k = 0; k < advances; ++k) gold_c(&stages, &one, &chip, &s1, &s2, &taps, &taps_two);
        EXPECT_EQ(b.z, (std::vector<double>{static_cast<double>(s1), static_cast<double>(s2)}))
            << "stages " << p.stages;
        EXPECT_EQ(b.out[0][0], chip) << "stages " << p.stages;
    }
}

}  // namespace
}  // namespace vexil::test
