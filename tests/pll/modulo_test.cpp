// Modulo and wrap operators: the worked values, every width up to 32 bits,
// rotation counts of any size, and the same result whatever the job code.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "block_harness.h"

namespace vexil::test {
namespace {

// Runs an operator on one input vector with the given parameters and job.
std::vector<double> run(const char *name, std::vector<double> u, std::vector<double> rpar,
                        std::vector<int> ipar, int flag = VEXIL_JOB_OUTPUTS) {
    BlockData b;
    b.in = {u};
    b.outputs({static_cast<int>(u.size())});
    b.rpar = rpar;
    b.ipar = ipar;
    call(arglist_block(name), b, flag);
    return b.out[0];
}

using V = std::vector<double>;

TEST(RealModulo, CentredWrapMapsTheUpperBoundToTheLower) {
    EXPECT_EQ(run("fmodulo", {1, 2, -2, 5}, {4, 4, 4, 4}, {}), (V{1, -2, -2, 1}));
    // One modulus per element.
    EXPECT_EQ(run("fmodulo", {3, 3}, {4, 10}, {}), (V{-1, 3}));
}

TEST(RealModulo, FloorWrapIntoZeroToModulus) {
    EXPECT_EQ(run("fmodulob", {-1, 4, 5.5}, {4, 4, 4}, {}), (V{3, 0, 1.5}));
    EXPECT_EQ(run("fmodulob", {7, 7}, {4, 5}, {}), (V{3, 2}));
}

TEST(RealModulo, TruncatedRemainderUsesTheFirstModulusForAll) {
    // rpar[1] would give other results if it were used for element 1.
    EXPECT_EQ(run("fmoduloc", {-5, 5, 9}, {4, 3, 7}, {}), (V{-1, 1, 1}));
}

TEST(RealModulo, QuotientBeyondTheIntegerRangeStaysDefined) {
    const V y = run("fmoduloc", {1e12, -1e12, NAN}, {1}, {});
    EXPECT_EQ(y[0], 1e12 - 2147483647.0);
    EXPECT_EQ(y[1], -1e12 + 2147483648.0);
    EXPECT_TRUE(std::isnan(y[2]));
}

TEST(IntegerModulo, SignedWrap) {
    EXPECT_EQ(run("imodulo", {4, 7, -5, 2.9, -2.9}, {}, {3, 3, 3, 3, 3}), (V{-4, -1, 3, 2, -2}));
}

TEST(IntegerModulo, SignedWrapAtFullWidths) {
    const double two30 = 1073741824.0;
    EXPECT_EQ(run("imodulo", {two30, two30 - 1, -two30 - 1}, {}, {31, 31, 31}),
              (V{-two30, two30 - 1, two30 - 1}));
    // 32 bits: every 32-bit value is its own wrap; beyond the range the input
    // saturates first.
    EXPECT_EQ(run("imodulo", {-5, INT_MAX, INT_MIN, 1e10}, {}, {32, 32, 32, 32}),
              (V{-5, INT_MAX, INT_MIN, INT_MAX}));
}

TEST(IntegerModulo, UnsignedWrap) {
    EXPECT_EQ(run("imodulob", {9, -1, 8}, {}, {3, 3, 3}), (V{1, 7, 0}));
    EXPECT_EQ(run("imodulob", {-1, INT_MIN, 5}, {}, {31, 31, 1}), (V{2147483647.0, 0, 1}));
}

TEST(IntegerModulo, RotationReadAsSigned) {
    // b = 4: 1001 -> 0011; 1100 -> 1001 (-7).  Widths then counts.
    EXPECT_EQ(run("lcmodulo", {9, 12}, {}, {4, 4, 1, 1}), (V{3, -7}));
    // Two places, none, and a negative count (no rotation).
    EXPECT_EQ(run("lcmodulo", {9, 9, 9}, {}, {4, 4, 4, 2, 0, -3}), (V{6, -7, -7}));
}

TEST(IntegerModulo, RotationAtFullWidths) {
    const double two30 = 1073741824.0;
    // 31 bits: the top bit comes round to bit 0.
    EXPECT_EQ(run("lcmodulo", {two30, two30 + 1}, {}, {31, 31, 1, 1}), (V{1, 3}));
    // 32 bits (beyond the expected widths, still defined).
    EXPECT_EQ(run("lcmodulo", {INT_MIN, -1}, {}, {32, 32, 1, 5}), (V{1, -1}));
}

TEST(IntegerModulo, HugeRotationCountEqualsItsRemainder) {
    // INT_MAX = 4·536870911 + 3 rotations of a 4-bit word are 3 rotations.
    EXPECT_EQ(run("lcmodulo", {9}, {}, {4, INT_MAX}), run("lcmodulo", {9}, {}, {4, 3}));
    EXPECT_EQ(run("lcmodulo", {9}, {}, {4, 3})[0], -4.0);  // 1001 -> 1100
}

TEST(IntegerModulo, WidthsWithoutABitWrapEverythingToZero) {
    // The most negative width must not form b - 1 (undefined), nor read as a
    // huge word; a width of 1 holds the sign bit alone.
    for (int bits : {INT_MIN, -1, 0}) {
        const std::vector<int> widths(3, bits);
        EXPECT_EQ(run("imodulo", {5, -3, 0}, {}, widths), (V{0, 0, 0})) << bits;
        EXPECT_EQ(run("imodulob", {5, -3, 0}, {}, widths), (V{0, 0, 0})) << bits;
        EXPECT_EQ(run("lcmodulo", {5, -3}, {}, {bits, bits, 1, INT_MIN}), (V{0, 0})) << bits;
    }
    EXPECT_EQ(run("imodulo", {5, -3, 2}, {}, {1, 1, 1}), (V{-1, -1, 0}));
}

TEST(AllModulo, SameOutputWhateverTheJob) {
    struct Case { const char *name; V rpar; std::vector<int> ipar; };
    const Case cases[] = {
        {"fmodulo", {4, 4}, {}},       {"fmodulob", {4, 4}, {}},
        {"fmoduloc", {4}, {}},         {"imodulo", {}, {3, 3}},
        {"imodulob", {}, {3, 3}},      {"lcmodulo", {}, {4, 4, 1, 1}},
    };
    for (const Case &c : cases) {
        const V reference = run(c.name, {9, -5}, c.rpar, c.ipar, VEXIL_JOB_OUTPUTS);
        for (int job : {0, 2, 3, 4, 5, 6})
            EXPECT_EQ(run(c.name, {9, -5}, c.rpar, c.ipar, job), reference) << c.name << " job " << job;
    }
}

}  // namespace
}  // namespace vexil::test
