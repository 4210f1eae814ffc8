// The plain vector kernels: carrier, mappings and decisions, complex
// arithmetic, integrate and dump, rate change, spreading.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "kernels.h"
#include "vexil_common/integers.h"

namespace vexil::test {
namespace {

constexpr double kTwoPi = 6.283185307179586;

TEST(Cw, BranchesFollowThePhaseWhichStaysReduced) {
    int n = 8, both = 3;
    double A = 2.0, w = kTwoPi / 8.0 * 3.0, phase = 0.5;
    std::vector<double> c(8), s(8);
    KERNEL(cw_c)(&n, &A, &both, &w, c.data(), s.data(), &phase);
    // The kernel takes phase by pointer and writes it back advanced by the whole block, which is
    // why passing the same variable again continues the carrier.
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(c[static_cast<std::size_t>(i)], 2.0 * std::cos(0.5 + i * w), 1e-14);
        EXPECT_NEAR(s[static_cast<std::size_t>(i)], 2.0 * std::sin(0.5 + i * w), 1e-14);
    }
    // Eight steps of 3/8 of a turn: three whole turns, the phase is back at 0.5.
    EXPECT_NEAR(phase, 0.5, 1e-12);
    // Blocks long and short, against the carrier computed from the long
    // double phase.
    for (int count : {1, 64, 65, 1000}) {
        int len = count;
        double ph = 1.25, step = 0.3;
        std::vector<double> cc(static_cast<std::size_t>(count)), ss(cc.size());
        KERNEL(cw_c)(&len, &A, &both, &step, cc.data(), ss.data(), &ph);
        for (int i = 0; i < count; ++i) {
            // The double 0.3 is about 1e-17 away from the true 0.3, which grows to only about
            // 1e-14 after 999 steps, well inside the 1e-12 tolerance.
            const long double arg = 1.25L + static_cast<long double>(i) * 0.3L;
            ASSERT_NEAR(cc[static_cast<std::size_t>(i)], static_cast<double>(2.0L * std::cos(arg)), 1e-12) << count << " " << i;
            ASSERT_NEAR(ss[static_cast<std::size_t>(i)], static_cast<double>(2.0L * std::sin(arg)), 1e-12) << count << " " << i;
        }
    }
    // A long run keeps the phase in [0, 2π) and continuous with the samples.
    double p = 0.0, step = 0.001 * kTwoPi * 1.37;
    int cos_only = 1, one_block = 1000;
    std::vector<double> buf(1000);
    double unwrapped = 0.0;
    for (int k = 0; k < 2000; ++k) {
        // Each block advances 1000 * 0.00137 = 1.37 turns, so every call has to wrap the phase at
        // least once. Mode 1 computes the cosine alone, and the sine buffer may then be null.
        KERNEL(cw_c)(&one_block, &A, &cos_only, &step, buf.data(), nullptr, &p);
        unwrapped += one_block * step;
        ASSERT_GE(p, 0.0);
        ASSERT_LT(p, kTwoPi);
    }
    // Cosines are compared, not phases: 2000 blocks make 2740 whole turns, where rounding can
    // leave p just above 0 or just below 2π, and both are right.
    EXPECT_NEAR(std::cos(p), std::cos(unwrapped), 1e-9);
    // The sine branch alone takes a null cosine buffer; other modes write nothing.
    int sine = 2;
    double phase2 = 0.0;
    KERNEL(cw_c)(&n, &A, &sine, &w, nullptr, s.data(), &phase2);
    // Sample 2 lies at 2 * 3/8 = 3/4 of a turn, so about -2 is expected.
    EXPECT_NEAR(s[2], 2.0 * std::sin(2 * w), 1e-14);
    for (int m : {0, 4, -1}) {
        int mode = m;
        double ph = 1.0, c0 = kUntouched;
        int one = 1;
        // The same variable serves as both output buffers, so a write through either one is
        // noticed.
        KERNEL(cw_c)(&one, &A, &mode, &w, &c0, &c0, &ph);
        EXPECT_EQ(c0, kUntouched);
        EXPECT_EQ(ph, 1.0);
    }
}

TEST(PskMapping, DecisionInvertsTheMappingAndToleratesHalfASector) {
    for (int M : {2, 4, 8, 16}) {
        int n = M, m = M;
        std::vector<double> sym(static_cast<std::size_t>(M)), I(sym.size()), Q(sym.size()), back(sym.size());
        for (int k = 0; k < M; ++k) sym[static_cast<std::size_t>(k)] = k;
        // Symbol k goes to the angle (2k + 1)π/M, the middle of its sector of width 2π/M, with Q =
        // -sin, so symbols advance clockwise in the I/Q plane. Mapping and decision must agree on
        // that sign.
        KERNEL(modpsk_c)(&n, &m, sym.data(), I.data(), Q.data());
        KERNEL(demodpsk_c)(&n, &m, I.data(), Q.data(), back.data());
        EXPECT_EQ(back, sym) << "M " << M;
        // Rotated by just under half a sector either way: still decided right.
        for (double turn : {0.49, -0.49}) {
            // Half a sector is π/M, so 0.49 of π/M stays inside the sector for every M, by a
            // margin that shrinks as M grows.
            const double a = turn * kPi / M;
            std::vector<double> Ir(I.size()), Qr(I.size());
            for (std::size_t k = 0; k < I.size(); ++k) {
                Ir[k] = I[k] * std::cos(a) - Q[k] * std::sin(a);
                Qr[k] = I[k] * std::sin(a) + Q[k] * std::cos(a);
            }
            KERNEL(demodpsk_c)(&n, &m, Ir.data(), Qr.data(), back.data());
            EXPECT_EQ(back, sym) << "M " << M << " turn " << turn;
        }
    }
    // Long blocks (whole symbols, others, -0) give the points of the formula
    // bit for bit.
    {
        int n = 300, M = 8;
        std::vector<double> u(300), I(300), Q(300);
        // Mixes whole symbols 0 to 7, fractions from about -39.6 to 70.3, and the negative whole
        // numbers -2, -5 and -8. Integer arithmetic cannot produce -0, hence the separate
        // assignment that follows.
        for (int i = 0; i < 300; ++i) u[static_cast<std::size_t>(i)] = (i % 3 == 0) ? i % 8 : (i % 3 == 1 ? i * 0.37 - 40.0 : -(i % 9));
        u[1] = -0.0;
        KERNEL(modpsk_c)(&n, &M, u.data(), I.data(), Q.data());
        for (std::size_t i = 0; i < 300; ++i) {
            const double phi = (2.0 * u[i] + 1.0) * kPi / 8.0;
            ASSERT_EQ(I[i], std::cos(phi)) << i;
            ASSERT_EQ(Q[i], -std::sin(phi)) << i;
        }
    }
    // In place, as the pulse shaper calls it: symbols in the I buffer.
    int n = 4, M = 4;
    double IQ[4] = {0, 1, 2, 3}, Q[4];
    KERNEL(modpsk_c)(&n, &M, IQ, IQ, Q);
    EXPECT_NEAR(IQ[1], -std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(Q[1], -std::sqrt(0.5), 1e-15);
}

TEST(PskMapping, JustBelowAngleZeroIsTheLastSymbol) {
    int n = 3, M = 4;
    // Because Q is negated in the mapping, these tiny positive Q values mean angles just below
    // zero. When the first one rounds to 2π, dividing by the sector width 2π/4 gives 4, one past
    // the last symbol. The third point is the origin, which has no direction and is decided as 0.
    double I[] = {1, 1, 0}, Q[] = {1e-17, 1e-12, 0}, y[3];
    KERNEL(demodpsk_c)(&n, &M, I, Q, y);
    EXPECT_EQ(y[0], 3.0);  // 2π - 1e-17 rounds to 2π: still symbol M - 1
    EXPECT_EQ(y[1], 3.0);
    EXPECT_EQ(y[2], 0.0);
    int zero = 0;
    y[0] = kUntouched;
    KERNEL(demodpsk_c)(&n, &zero, I, Q, y);
    EXPECT_EQ(y[0], kUntouched);
}

TEST(SignDecision, OneAmplitudeForAll) {
    int n = 5;
    // The rule is +a when u >= 0 and -a otherwise. -0.0 compares equal to zero and gives +a, while
    // NaN fails the comparison and gives -a.
    double a = 1.5, u[] = {2, -1e-300, 0.0, -0.0, __builtin_nan("")}, y[5];
    KERNEL(comp_c)(&n, &a, u, y);
    EXPECT_EQ(std::vector<double>(y, y + 5), (std::vector<double>{1.5, -1.5, 1.5, 1.5, -1.5}));
}

TEST(ComplexKernels, SumAndProductPerElementEvenInPlace) {
    int n = 3, add = 1, sub = -1;
    std::vector<double> ar{1, 2, 3}, ai{0, -1, 4}, br{5, 6, 7}, bi{1, 1, -2};
    std::vector<double> yr(3), yi(3);
    KERNEL(cmplxm_c)(&n, ar.data(), ai.data(), br.data(), bi.data(), yr.data(), yi.data());
    for (std::size_t i = 0; i < 3; ++i) {
        // Small integer inputs make every product and sum exact, so strict equality holds whatever
        // the order of evaluation.
        EXPECT_EQ(yr[i], ar[i] * br[i] - ai[i] * bi[i]);
        EXPECT_EQ(yi[i], ar[i] * bi[i] + ai[i] * br[i]);
    }
    auto cr = br, ci = bi;
    // The second operand is also the output. The sign argument selects a + b or a - b, so the
    // later call with -1 takes b off again and must return a exactly.
    KERNEL(cmplxa_c)(&n, &add, ar.data(), ai.data(), cr.data(), ci.data(), cr.data(), ci.data());
    EXPECT_EQ(cr, (std::vector<double>{6, 8, 10}));
    EXPECT_EQ(ci, (std::vector<double>{1, 0, 2}));
    KERNEL(cmplxa_c)(&n, &sub, cr.data(), ci.data(), br.data(), bi.data(), cr.data(), ci.data());
    EXPECT_EQ(cr, ar);
    EXPECT_EQ(ci, ai);
    // In place on the first factor.
    auto pr = ar, pi = ai;
    // Both parts need the old real part. If it were overwritten too early, element 0 would get the
    // imaginary part 5 * 1 + 0 * 5 = 5 instead of 1 * 1 + 0 * 5 = 1.
    KERNEL(cmplxm_c)(&n, pr.data(), pi.data(), br.data(), bi.data(), pr.data(), pi.data());
    EXPECT_EQ(pr, yr);
    EXPECT_EQ(pi, yi);
}

// Every layout of cmplxa_c's buffers gives a + s·b element by element, bit
// for bit: y the b buffers (awgn's call), y apart from the inputs, y the a
// buffers, and y one element past b (each element read before the one
// before it is written, as the loop reads them); lengths around the vector
// widths and a long one.
TEST(ComplexKernels, SumOfEveryLayoutIsTheFormulaPerElement) {
    enum Layout { kIntoB, kApart, kIntoA, kShiftedPastB };
    for (int count : {1, 3, 4, 7, 8, 9, 31, 1027})
        for (int s : {1, -1, 3})
            for (Layout layout : {kIntoB, kApart, kIntoA, kShiftedPastB}) {
                const std::size_t len = static_cast<std::size_t>(count);
                std::vector<double> a = random_vector(2 * len, 7u + static_cast<unsigned>(count), -3, 3);
                std::vector<double> bi = random_vector(len + 1, 11u + static_cast<unsigned>(count), -3, 3);
                std::vector<double> bq = random_vector(len + 1, 13u + static_cast<unsigned>(count), -3, 3);
                double *aI = a.data(), *aQ = a.data() + len, *bI = bi.data() + 1, *bQ = bq.data() + 1;
                std::vector<double> want(2 * len);
                for (std::size_t i = 0; i < len; ++i) {
                    want[i] = aI[i] + static_cast<double>(s) * bI[i];
                    want[len + i] = aQ[i] + static_cast<double>(s) * bQ[i];
                }
                std::vector<double> y(2 * len);
                double *yI = y.data(), *yQ = y.data() + len;
                if (layout == kIntoB) yI = bI, yQ = bQ;
                if (layout == kIntoA) yI = aI, yQ = aQ;
                if (layout == kShiftedPastB) yI = bI - 1, yQ = bQ - 1;
                int n = count, k = s;
                KERNEL(cmplxa_c)(&n, &k, aI, aQ, bI, bQ, yI, yQ);
                for (std::size_t i = 0; i < len; ++i) {
                    ASSERT_EQ(yI[i], want[i]) << "layout " << layout << " count " << count << " i " << i;
                    ASSERT_EQ(yQ[i], want[len + i]) << "layout " << layout << " count " << count << " i " << i;
                }
            }
}

TEST(IntegrateAndDump, SumsOverEachSymbolAndCarriesAcrossCalls) {
    // F = 4 samples a symbol, P = 3 its last: dumps after samples 3, 7, ...
    int n = 8, F = 4, P = 3;
    double r = 0.5, s = 0.0;
    double x[] = {1, 1, 1, 1, 2, 2, 2, 2}, y[8];
    KERNEL(intsym_c)(&n, &F, &P, &r, x, y, &s);
    // Each output is the running sum times r. The dump sample still shows the full sum, 4 * 0.5 =
    // 2, and clearing follows it, so the next symbol starts at 2 * 0.5 = 1.
    EXPECT_EQ(std::vector<double>(y, y + 8), (std::vector<double>{0.5, 1, 1.5, 2, 1, 2, 3, 4}));
    EXPECT_EQ(s, 0.0);
    // A symbol straddling calls (P = 1): the running sum goes on in s.
    P = 1;
    n = 3;
    double x2[] = {1, 1, 1};
    KERNEL(intsym_c)(&n, &F, &P, &r, x2, y, &s);
    EXPECT_EQ(y[2], 0.5);
    // The carried state is already scaled by r: the one sample after the dump leaves 1 * 0.5, not
    // 1. The next call adds three more halves to it and reaches 2.0.
    EXPECT_EQ(s, 0.5);
    // A dump place outside 0 ... F-1 never dumps; F <= 0 does nothing.
    P = 7;
    KERNEL(intsym_c)(&n, &F, &P, &r, x2, y, &s);
    EXPECT_EQ(y[2], 2.0);
    F = 0;
    y[0] = kUntouched;
    KERNEL(intsym_c)(&n, &F, &P, &r, x2, y, &s);
    EXPECT_EQ(y[0], kUntouched);
}

TEST(RateChange, OversamplingThenUndersamplingReturnsTheInput) {
    const auto x = random_vector(37, 9);
    for (int L : {1, 2, 5}) {
        for (int k : {0, 1, 4, -1, 12}) {
            for (int mode : {0, 1}) {
                int md = mode, n = 37, factor = L, place = k;
                std::vector<double> up(static_cast<std::size_t>(37 * L), kUntouched);
                KERNEL(surecht_c)(&md, &n, &factor, &place, const_cast<double *>(x.data()), up.data());
                // In C++ the remainder of a negative number is not positive, so L is added before
                // reducing again: for L = 5, k = -1 gives 4 and k = 12 gives 2.
                const int phase = ((k % L) + L) % L;
                for (int i = 0; i < 37; ++i)
                    for (int j = 0; j < L; ++j) {
                        const double v = up[static_cast<std::size_t>(i * L + j)];
                        if (mode == 1 || j == phase) ASSERT_EQ(v, x[static_cast<std::size_t>(i)]);
                        else ASSERT_EQ(v, 0.0);
                    }
                int total = 37 * L;
                std::vector<double> down(37, kUntouched);
                // Undersampling starts at the reduced phase, not at k: a negative start is
                // refused, and k = 12 with L = 5 would skip the first two inputs. In mode 0 any
                // other start within the group would pick up only zeros.
                KERNEL(sousecht_c)(&total, &factor, const_cast<int *>(&phase), up.data(), down.data());
                EXPECT_EQ(down, x) << "L " << L << " k " << k << " mode " << mode;
            }
        }
    }
}

TEST(RateChange, InPlaceAndRefusedArguments) {
    // Oversampling in place: the input at the head of the output buffer.
    std::vector<double> buf{1, 2, 3, 0, 0, 0, 0, 0, 0};
    int hold = 1, n = 3, L = 3, k = 0;
    // Expanding from the front would overwrite the 2 and 3 with copies of the 1 before they were
    // read, so the result depends on the kernel coping with shared buffers.
    KERNEL(surecht_c)(&hold, &n, &L, &k, buf.data(), buf.data());
    EXPECT_EQ(buf, (std::vector<double>{1, 1, 1, 2, 2, 2, 3, 3, 3}));
    // Undersampling writes while k + jL < n, and only that.
    double x[] = {0, 1, 2, 3, 4, 5, 6}, y[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
    int seven = 7, three = 3, two = 2;
    // Indices 2 and 5 are read; the next, 8, is past n = 7, so only two outputs are written.
    KERNEL(sousecht_c)(&seven, &three, &two, x, y);
    EXPECT_EQ(std::vector<double>(y, y + 4), (std::vector<double>{2, 5, kUntouched, kUntouched}));
    // The mode column has two uses: 2 picks the oversampling kernel and is itself the refused
    // argument, while 1 sends the row to the undersampling kernel with a bad factor or start.
    for (auto [factor, start, mode] : {std::tuple{0, 0, 1}, {-2, 0, 1}, {3, -1, 1}, {3, 0, 2}}) {
        int f = factor, s = start, m = mode;
        double out = kUntouched;
        if (mode == 2) KERNEL(surecht_c)(&m, &seven, &f, &s, x, &out);
        else KERNEL(sousecht_c)(&seven, &f, &s, x, &out);
        EXPECT_EQ(out, kUntouched) << factor << " " << start << " " << mode;
    }
}

TEST(Overlap, OutputIsTheStateThenTheInputAndTheStateKeepsTheTail) {
    double z[] = {-1, -2, -3};
    double a[] = {1, 2, 3, 4}, y[7];
    int n = 4, nz = 3;
    // The output holds nz + n values, here 3 + 4 = 7, so y must be larger than the input block.
    KERNEL(overlaprsr_c)(&n, &nz, a, y, z);
    EXPECT_EQ(std::vector<double>(y, y + 7), (std::vector<double>{-1, -2, -3, 1, 2, 3, 4}));
    EXPECT_EQ(std::vector<double>(z, z + 3), (std::vector<double>{2, 3, 4}));
    // A block shorter than the state: the state slides.
    double b[] = {9};
    int one = 1;
    // With n = 1 and nz = 3 the state drops its oldest value, 2, keeps 3 and 4, and appends 9.
    KERNEL(overlaprsr_c)(&one, &nz, b, y, z);
    EXPECT_EQ(std::vector<double>(y, y + 4), (std::vector<double>{2, 3, 4, 9}));
    EXPECT_EQ(std::vector<double>(z, z + 3), (std::vector<double>{3, 4, 9}));
    int none = 0;
    KERNEL(overlaprsr_c)(&n, &none, a, y, z);
    EXPECT_EQ(std::vector<double>(y, y + 4), (std::vector<double>{1, 2, 3, 4}));
}

TEST(Spreading, DespreadingReturnsTheSymbols) {
    // A length-15 m-sequence as the code.
    int B = 4, C = 0b11, L = 15, s = 1;
    std::vector<double> code(15);
    // Four stages give a period of 2^4 - 1 = 15, so L covers exactly one period.
    KERNEL(mllsrs_c)(&B, &L, code.data(), &s, &C);
    const auto symbols = random_vector(20, 3, -3, 3);
    int na = 20, nb = 15;
    std::vector<double> spread(300, kUntouched), back(20, kUntouched);
    KERNEL(codinser_c)(&na, &nb, const_cast<double *>(symbols.data()), code.data(), spread.data());
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 15; ++j)
            ASSERT_EQ(spread[static_cast<std::size_t>(i * 15 + j)], symbols[static_cast<std::size_t>(i)] * code[static_cast<std::size_t>(j)]);
    int code_length = 15, count = 300 / 15;
    // The two kernels order their counts differently: spreading takes the number of symbols first,
    // despreading the code length first.
    KERNEL(decod_c)(&code_length, &count, code.data(), spread.data(), back.data());
    // Each chip squared is 1, so the 15 products add up to 15 times the symbol, which is then
    // divided by 15. Those additions can round, hence the comparison within a few units in the
    // last place.
    for (int i = 0; i < 20; ++i) EXPECT_DOUBLE_EQ(back[static_cast<std::size_t>(i)], symbols[static_cast<std::size_t>(i)]);
    // With ±1 symbols the round trip is exact.
    std::vector<double> bits{1, -1, -1, 1}, chips(60), decided(4);
    int four = 4;
    KERNEL(codinser_c)(&four, &nb, bits.data(), code.data(), chips.data());
    KERNEL(decod_c)(&code_length, &four, code.data(), chips.data(), decided.data());
    EXPECT_EQ(decided, bits);
    int zero = 0;
    decided[0] = kUntouched;
    KERNEL(decod_c)(&zero, &four, code.data(), chips.data(), decided.data());
    EXPECT_EQ(decided[0], kUntouched);
}

}  // namespace
}  // namespace vexil::test
