// demodpsk, demodqam and comp: decisions on and off the constellations, the
// sector boundaries, and the round trip through the mappers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "block_harness.h"

namespace vexil::test {
namespace {

using MapFn = void (*)(int *, int *, double *, double *, double *);
using CompvFn = void (*)(int *, double *, double *, double *);

// The cosine and sine of 45 degrees: with both signs they give the four diagonal points, each in
// the middle of a quarter-circle sector.
constexpr double kHalfRoot2 = 0.70710678118654752;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double demodpsk_one(double I, double Q, int M) {
    BlockData b;
    b.in = {{I}, {Q}};
    b.ipar = {M};
    b.outputs({1});
    call(record_block("demodpsk"), b, VEXIL_JOB_OUTPUTS);
    return b.out[0][0];
}

double demodqam_one(double I, double Q, int bits) {
    BlockData b;
    b.in = {{I}, {Q}};
    b.ipar = {bits};
    b.outputs({1});
    call(record_block("demodqam"), b, VEXIL_JOB_OUTPUTS);
    return b.out[0][0];
}

// Sectors are numbered by the angle of (I, -Q), so negative Q lies in the first half turn:
// (-0.707, -0.707) is at 135 degrees and gives 135 / 90 = 1.5, sector 1. A NaN coordinate must
// still give a definite symbol, here 0.
TEST(Demodpsk, SectorsOfFourPhases) {
    struct Case { double I, Q, expected; };
    const Case cases[] = {
        {kHalfRoot2, -kHalfRoot2, 0}, {-kHalfRoot2, -kHalfRoot2, 1},
        {-kHalfRoot2, kHalfRoot2, 2}, {kHalfRoot2, kHalfRoot2, 3},
        {1, 0, 0},       // angle 0 is the start of sector 0
        {1, -1e-12, 0},  {1, 1e-12, 3},
        {0, 0, 0},       // no amplitude test
        {kNaN, 1, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(demodpsk_one(c.I, c.Q, 4), c.expected) << c.I << ", " << c.Q;
}

TEST(Demodpsk, PointJustBelowAngleZeroIsInTheLastSector) {
    // atan2 gives -1e-300 here; adding 2 pi rounds to 2 pi exactly, which
    // would be sector M itself.
    for (int M : {2, 3, 4, 8, 16, 1000}) {
        EXPECT_EQ(demodpsk_one(1.0, 1e-300, M), M - 1) << M;
        // Still less than half the spacing of doubles near 2 pi (about 4.4e-16), so this sum
        // rounds up to 2 pi as well.
        EXPECT_EQ(demodpsk_one(1.0, 1e-17, M), M - 1) << M;
    }
}

TEST(Demodqam, GridAndOffGridLevels) {
    struct Case { int bits; double I, Q, expected; };
    // For b = 4 the column is (I + 3) / 2 and the row (Q + 3) / 2, and the symbol is column + 4 *
    // row: (1, -1) gives 2 + 4 * 1 = 6. For b = 3 the column has one bit and the row two, so (1,
    // 5) gives 1 + 2 * 3 = 7.
    const Case cases[] = {
        {4, -3, -3, 0}, {4, -1, -1, 5}, {4, 1, -1, 6}, {4, 3, 3, 15},
        {3, 1, 5, 7},
        // Off the grid (b = 4, Q level -3 gives row 0): truncation, no
        // rounding to the nearest level, no clamping.
        {4, 0.5, -3, 1}, {4, -0.5, -3, 1}, {4, 1.9, -3, 2}, {4, -4, -3, 0},
        {4, -5, -3, -1}, {4, 5, -3, 4},
    };
    for (const Case &c : cases)
        EXPECT_EQ(demodqam_one(c.I, c.Q, c.bits), c.expected)
            << "b=" << c.bits << " (" << c.I << ", " << c.Q << ")";
}

// Only finiteness is required here, so the symbols given for such input are not pinned down and
// may change.
TEST(Demodqam, ExtremeLevelsAndWidthsStayDefined) {
    for (int bits : {4, 31, 32, 33, 64, 70, -5}) {
        for (double level : {1e300, -1e300, kNaN, 2147483647.0, -2147483648.0}) {
            const double y = demodqam_one(level, level, bits);
            EXPECT_TRUE(std::isfinite(y)) << bits << " " << level;
        }
    }
}

// Symbols 0 ... count-1 through a mapper and its demapper, all with the same
// order parameter.
std::vector<double> round_trip(const char *mapper, const char *demapper, int order, int count) {
    std::vector<double> u, I(count), Q(count), y(count);
    std::vector<int> orders(count, order);
    for (int k = 0; k < count; ++k) u.push_back(k);
    // The kernels take all arguments by pointer, the count included, and read one order per entry,
    // hence the vector of equal orders.
    library_routine<MapFn>(mapper)(&count, orders.data(), u.data(), I.data(), Q.data());
    library_routine<MapFn>(demapper)(&count, orders.data(), I.data(), Q.data(), y.data());
    // Exact comparison is right because symbols are small whole numbers, which doubles hold
    // without error.
    EXPECT_EQ(y, u) << mapper << " order " << order;
    return y;
}

TEST(MapperRoundTrip, EveryPskSymbolComesBack) {
    for (int M : {2, 4, 8, 16}) round_trip("modpskv_c", "demodpskv_c", M, M);
}

TEST(MapperRoundTrip, EveryQamSymbolComesBack) {
    for (int bits = 1; bits <= 10; ++bits) round_trip("modqamv_c", "demodqamv_c", bits, 1 << bits);
}

TEST(Compv, SignDecisionWithOneAmplitudePerEntry) {
    int n = 5;
    double a[] = {1, 2, 3, 4, 5};
    // Both zeros count as positive, and NaN takes the negative amplitude: the decision acts like u
    // >= 0, which is false for NaN. Rewriting it as a test for u < 0 would turn the -4 into 4.
    double u[] = {0.0, -0.0, -1e-300, kNaN, 7};
    double y[5];
    library_routine<CompvFn>("compv_c")(&n, a, u, y);
    EXPECT_EQ(std::vector<double>(y, y + 5), (std::vector<double>{1, 2, -3, -4, 5}));
}

TEST(Comp, SeveralAmplitudesGoThroughTheVectorKernel) {
    BlockData b;
    b.in = {{-1, 1, -1}};
    // One amplitude per input entry; their differing values show that each entry is paired with
    // its own.
    b.rpar = {2, 3, 4};
    b.outputs({3});
    call(record_block("comp"), b, VEXIL_JOB_OUTPUTS);
    EXPECT_EQ(b.out[0], (std::vector<double>{-2, 3, -4}));
}

TEST(Demappers, ActOnOutputJobOnly) {
    for (const char *name : {"demodpsk", "demodqam", "comp"}) {
        for (int job : {0, 2, 3, 4, 5, 6, 9}) {
            // Built anew for each job, so a write is blamed on the job that made it. The one setup
            // fits all three blocks: ipar serves the demappers, rpar serves comp.
            BlockData b;
            b.in = {{1}, {1}};
            b.ipar = {4};
            b.rpar = {1, 1};
            b.outputs({1});
            call(record_block(name), b, job);
            EXPECT_EQ(b.out[0][0], kUntouched) << name << " job " << job;
        }
    }
}

TEST(DemapperKernels, NonPositiveCountWritesNothing) {
    for (const char *name : {"demodpskv_c", "demodqamv_c"}) {
        int n = 0, order = 4;
        double I = 1, Q = 1, y = kUntouched;
        library_routine<MapFn>(name)(&n, &order, &I, &Q, &y);
        EXPECT_EQ(y, kUntouched) << name;
    }
    // A negative count must behave like zero.
    int n = -1;
    double a = 1, u = 1, y = kUntouched;
    library_routine<CompvFn>("compv_c")(&n, &a, &u, &y);
    EXPECT_EQ(y, kUntouched);
}

}  // namespace
}  // namespace vexil::test
