// modpsk, modqam and modiq/demodiq: the constellations, the job codes, and
// the carrier multiplication that undoes itself.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "block_harness.h"

namespace vexil::test {
namespace {

using MapFn = void (*)(int *, int *, double *, double *, double *);

// Each coordinate of a four-point PSK symbol has this size, cos(pi / 4), because its points lie at
// odd multiples of pi / 4.
constexpr double kHalfRoot2 = 0.70710678118654752;

TEST(Modpsk, FourPointsClockwiseFromHalfASector) {
    auto modpsk = record_block("modpsk");
    BlockData b;
    // Inputs 4 and -1 wrap onto the points of 0 and 3.
    b.in = {{0, 1, 2, 3, 4, -1}};
    // One order per input entry, so this list must be as long as the input vector.
    b.ipar = {4, 4, 4, 4, 4, 4};
    b.outputs({6, 6});
    call(modpsk, b, VEXIL_JOB_OUTPUTS);
    const double I[] = {kHalfRoot2, -kHalfRoot2, -kHalfRoot2, kHalfRoot2, kHalfRoot2, kHalfRoot2};
    const double Q[] = {-kHalfRoot2, -kHalfRoot2, kHalfRoot2, kHalfRoot2, -kHalfRoot2, kHalfRoot2};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(b.out[0][i], I[i], 1e-15) << i;
        EXPECT_NEAR(b.out[1][i], Q[i], 1e-15) << i;
    }
}

TEST(Modpsk, EachEntryHasItsOwnOrderAndTheInputIsNotRounded) {
    BlockData b;
    b.in = {{0, 1, 0.5}};
    b.ipar = {2, 2, 8};
    b.outputs({3, 3});
    call(record_block("modpsk"), b, VEXIL_JOB_OUTPUTS);
    // M = 2 puts its points on the Q axis.
    EXPECT_NEAR(b.out[0][0], 0.0, 1e-15);
    EXPECT_EQ(b.out[1][0], -1.0);
    EXPECT_NEAR(b.out[0][1], 0.0, 1e-15);
    EXPECT_EQ(b.out[1][1], 1.0);
    // u = 0.5 with M = 8: angle -(2 * 0.5 + 1) pi / 8 = -pi / 4.
    EXPECT_EQ(b.out[0][2], std::cos(2.0 * std::numbers::pi / 8.0));
    // Rounding the symbol to 0 or 1 would give -pi / 8 or -3 pi / 8 and fail both exact
    // comparisons.
    EXPECT_EQ(b.out[1][2], -std::sin(2.0 * std::numbers::pi / 8.0));
}

TEST(Modqam, SquareAndOddGrids) {
    // (bits, symbol, I, Q)
    struct Case { int bits; double v; double I, Q; };
    const Case cases[] = {
        {4, 0, -3, -3}, {4, 5, -1, -1}, {4, 6, 1, -1}, {4, 15, 3, 3}, {4, 16, -3, -3},
        {2, 0, -1, -1}, {2, 1, 1, -1}, {2, 2, -1, 1}, {2, 3, 1, 1},
        {3, 7, 1, 5},   {3, 4, -1, 3},  {1, 1, 0, 2},  {1, 0, 0, 0},
        {4, 2.9, 1, -3}, {4, -0.5, -3, -3},  // truncation toward zero
        {30, 1073741823, 32767, 32767},
    };
    for (const Case &c : cases) {
        BlockData b;
        b.in = {{c.v}};
        b.ipar = {c.bits};
        b.outputs({1, 1});
        // These cases go through the reinit job, while the wide-width test below uses the output
        // job, so both computing paths get exact values.
        call(record_block("modqam"), b, VEXIL_JOB_REINIT);
        EXPECT_EQ(b.out[0][0], c.I) << "b=" << c.bits << " v=" << c.v;
        EXPECT_EQ(b.out[1][0], c.Q) << "b=" << c.bits << " v=" << c.v;
    }
}

TEST(Modqam, WidthsBeyondThirtyBitsStayDefined) {
    // 2^h - 1 and 2^b - 2^h overflow signed words here; in unsigned words
    // b = 31 and 32 keep the same layout (h = 15, 16) and wider widths take
    // the whole word.
    const double I[] = {32767, 65535};
    const double Q[] = {65535 * 2 - 32767, 65535};
    const int bits[] = {31, 32};
    for (int k = 0; k < 2; ++k) {
        BlockData b;
        b.in = {{-1}};
        b.ipar = {bits[k]};
        b.outputs({1, 1});
        call(record_block("modqam"), b, VEXIL_JOB_OUTPUTS);
        EXPECT_EQ(b.out[0][0], I[k]) << bits[k];
        EXPECT_EQ(b.out[1][0], Q[k]) << bits[k];
    }
    // Only finiteness is required of these widths; the test fixes no particular levels for them.
    for (int wide : {33, 64, 65, -1, -64}) {
        BlockData b;
        b.in = {{-7.0}};
        b.ipar = {wide};
        b.outputs({1, 1});
        call(record_block("modqam"), b, VEXIL_JOB_OUTPUTS);
        EXPECT_TRUE(std::isfinite(b.out[0][0])) << wide;
        EXPECT_TRUE(std::isfinite(b.out[1][0])) << wide;
    }
}

TEST(Mappers, ComputeOnOutputAndReinitOnly) {
    for (const char *name : {"modpsk", "modqam"}) {
        // Jobs 1 and 6 are left out because the mappers write their outputs on them.
        for (int job : {0, 2, 3, 4, 5, 9}) {
            BlockData b;
            b.in = {{1}};
            b.ipar = {4};
            b.outputs({1, 1});
            call(record_block(name), b, job);
            EXPECT_EQ(b.out[0][0], kUntouched) << name << " job " << job;
            EXPECT_EQ(b.out[1][0], kUntouched) << name << " job " << job;
        }
    }
}

TEST(MapperKernels, NonPositiveCountWritesNothing) {
    for (const char *name : {"modpskv_c", "modqamv_c"}) {
        int n = 0, order = 4;
        double u = 1, I = kUntouched, Q = kUntouched;
        // The kernel is called directly, with every argument by address. The outputs are not reset
        // between the two calls, so the checks at the end cover both counts.
        library_routine<MapFn>(name)(&n, &order, &u, &I, &Q);
        n = -2;
        library_routine<MapFn>(name)(&n, &order, &u, &I, &Q);
        EXPECT_EQ(I, kUntouched) << name;
        EXPECT_EQ(Q, kUntouched) << name;
    }
}

BlockData iq_block(double omega, double t, double u1, double u2) {
    BlockData b;
    b.in = {{u1}, {u2}};
    b.rpar = {omega};
    b.t = t;
    b.outputs({1, 1});
    return b;
}

TEST(Modiq, RotatesByTheCarrierAngle) {
    BlockData b = iq_block(3.0, 0.0, 2.0, 5.0);
    call(arglist_block("modiq"), b, VEXIL_JOB_OUTPUTS);
    EXPECT_EQ(b.out[0][0], 2.0);
    EXPECT_EQ(b.out[1][0], -5.0);

    // omega t = pi / 2: y1 = u2, y2 = u1.
    b = iq_block(std::numbers::pi, 0.5, 2.0, 5.0);
    call(arglist_block("demodiq"), b, VEXIL_JOB_OUTPUTS);
    EXPECT_NEAR(b.out[0][0], 5.0, 1e-15);
    EXPECT_NEAR(b.out[1][0], 2.0, 1e-15);
}

TEST(Modiq, DemodulatorUndoesModulator) {
    BlockData mod;
    mod.in = {{0.3, -1.0, 0.7}, {0.9, 0.2, -0.4}};
    mod.rpar = {1.0, 20.0, 1e3};
    mod.t = 0.37;
    mod.outputs({3, 3});
    call(arglist_block("modiq"), mod, VEXIL_JOB_OUTPUTS);
    // The copy keeps the frequencies and the time, which must match the modulator's for the angles
    // to cancel. The inputs are then replaced by the modulated pair, and mod.in stays intact as
    // the reference.
    BlockData demod = mod;
    demod.in = mod.out;
    demod.outputs({3, 3});
    call(arglist_block("demodiq"), demod, VEXIL_JOB_OUTPUTS);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(demod.out[0][i], mod.in[0][i], 1e-14);
        EXPECT_NEAR(demod.out[1][i], mod.in[1][i], 1e-14);
    }
}

TEST(Modiq, ActsOnOutputJobOnly) {
    // Unlike the mappers' list, this one includes job 6: the carrier block must leave its outputs
    // alone on reinit too.
    for (int job : {0, 2, 3, 4, 5, 6, 9}) {
        BlockData b = iq_block(1.0, 1.0, 1.0, 1.0);
        call(arglist_block("modiq"), b, job);
        EXPECT_EQ(b.out[0][0], kUntouched) << job;
        EXPECT_EQ(b.out[1][0], kUntouched) << job;
    }
}

}  // namespace
}  // namespace vexil::test
