// The fast paths of the mapper and demapper kernels against the formulas
// they stand for, bit for bit: the PSK points of the table, the QAM levels
// of the branch-free loop, and the PSK decisions by sector tests (the
// library's and the companion's), the last over every representable point
// next to every sector boundary.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "block_harness.h"
#include "symbol_formulas.h"
#include "vexil_common/integers.h"

namespace vexil::test {
namespace {

using KernelFn = void (*)(int *, int *, double *, double *, double *);

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Symbols with every kind of value the mapper meets: whole symbols of the
// alphabet and beyond it, fractions, negative zero, the largest values, NaN.
std::vector<double> psk_symbols(int M) {
    std::vector<double> u;
    for (int k = 0; k < M; ++k) u.push_back(k);
    const double others[] = {-1.0, -0.0, 0.5, 1e-300, static_cast<double>(M),
                             static_cast<double>(M) - 0.5, static_cast<double>(M) + 3.0,
                             std::nextafter(1.0, 2.0), std::nextafter(1.0, 0.0), -7.25, 1e300,
                             kInf, -kInf, kNaN};
    u.insert(u.end(), std::begin(others), std::end(others));
    return u;
}

TEST(PskMappingKernel, EveryPathGivesTheFormulasBits) {
    auto modpskv = library_routine<KernelFn>("modpskv_c");
    // Orders inside and beyond the table, with the special 2, 4 and 8.
    for (int M : {1, 2, 3, 4, 5, 7, 8, 16, 33, 63, 64, 65, 128, 0, -4})
    for (int set = 0; set < 4; ++set) {
        // Also whole numbers alone: then a whole number above the alphabet,
        // or below it, or (with the orders mixed) an entry of another order
        // is the only kind of entry the table cannot settle.
        const double m = static_cast<double>(M);
        const std::vector<double> symbols =
            set == 0   ? psk_symbols(M)
            : set == 1 ? std::vector<double>{0.0, m, m + 1.0, 2.0 * m, 1.0}
            : set == 2 ? std::vector<double>{0.0, -1.0, -m, 1.0, -2.0 * m - 1.0}
                       : std::vector<double>{0.0, 1.0, 1.0};
        // Enough entries for several chunks, all of order M (the table
        // path), then the same symbols with the order changing every entry.
        std::vector<double> u;
        for (int r = 0; r < 40; ++r) u.insert(u.end(), symbols.begin(), symbols.end());
        for (bool mixed : {false, true}) {
            int n = static_cast<int>(u.size());
            std::vector<int> order(u.size(), M);
            if (mixed)
                for (std::size_t i = 1; i < order.size(); i += 2) order[i] = 8;
            std::vector<double> I(u.size(), kUntouched), Q(u.size(), kUntouched);
            modpskv(&n, order.data(), u.data(), I.data(), Q.data());
            for (std::size_t i = 0; i < u.size(); ++i) {
                double eI, eQ;
                psk_formula(u[i], order[i], eI, eQ);
                ASSERT_TRUE(same_bits(I[i], eI) && same_bits(Q[i], eQ))
                    << "M " << order[i] << " u " << u[i] << " entry " << i << ": " << I[i] << ","
                    << Q[i] << " instead of " << eI << "," << eQ;
            }
        }
    }
}

TEST(PskMappingKernel, SymbolsMayBeTheOutputBuffer) {
    auto modpskv = library_routine<KernelFn>("modpskv_c");
    std::vector<double> u;
    for (int r = 0; r < 100; ++r)
        for (double v : {0.0, 3.0, 1.5, 2.0, -1.0, 1.0}) u.push_back(v);
    int n = static_cast<int>(u.size());
    std::vector<int> order(u.size(), 4);
    for (bool into_q : {false, true}) {
        std::vector<double> buffer = u, other(u.size(), kUntouched);
        double *I = into_q ? other.data() : buffer.data();
        double *Q = into_q ? buffer.data() : other.data();
        modpskv(&n, order.data(), buffer.data(), I, Q);
        for (std::size_t i = 0; i < u.size(); ++i) {
            double eI, eQ;
            psk_formula(u[i], 4, eI, eQ);
            ASSERT_TRUE(same_bits(I[i], eI) && same_bits(Q[i], eQ)) << i << " into Q " << into_q;
        }
    }
}

// The mapping as written, in 64-bit arithmetic so that the reference itself
// has no overflow: h = b/2, m = 2^h - 1, I = 2(v & m) - m,
// Q = 2((v & (2^b - 2^h)) >> h) - m, for the widths 1 ... 30.
void qam_formula(int64_t v, int b, double &I, double &Q) {
    const int h = b / 2;
    const int64_t m = (int64_t{1} << h) - 1;
    const int64_t q_mask = (int64_t{1} << b) - (int64_t{1} << h);
    const auto w = static_cast<int64_t>(static_cast<uint32_t>(v));
    I = static_cast<double>(2 * (w & m) - m);
    Q = static_cast<double>(2 * ((w & q_mask) >> h) - m);
}

TEST(QamMappingKernel, OneWidthForTheWholeVectorOrOnePerEntryGiveTheFormula) {
    auto modqamv = library_routine<KernelFn>("modqamv_c");
    const double symbols[] = {0, 1, 5, 6, 15, 16, 255, 2.9, -0.5, -1, -2.5, -1000, 65535,
                              1073741823, 2147483647.0, -2147483648.0};
    for (int b : {1, 2, 3, 4, 5, 6, 8, 11, 16, 30}) {
        std::vector<double> u;
        for (int r = 0; r < 40; ++r) u.insert(u.end(), std::begin(symbols), std::end(symbols));
        for (bool mixed : {false, true}) {
            int n = static_cast<int>(u.size());
            std::vector<int> bits(u.size(), b);
            if (mixed)
                for (std::size_t i = 1; i < bits.size(); i += 3) bits[i] = 4;
            std::vector<double> I(u.size(), kUntouched), Q(u.size(), kUntouched);
            modqamv(&n, bits.data(), u.data(), I.data(), Q.data());
            for (std::size_t i = 0; i < u.size(); ++i) {
                double eI, eQ;
                qam_formula(static_cast<int64_t>(u[i]), bits[i], eI, eQ);
                ASSERT_EQ(I[i], eI) << "b " << bits[i] << " u " << u[i];
                ASSERT_EQ(Q[i], eQ) << "b " << bits[i] << " u " << u[i];
            }
        }
    }
}

TEST(QamMappingKernel, WidthsOutsideTheRangeAndUnusualSymbolsAgreeOnBothPaths) {
    // The loops for a whole vector of one width: the permuted table up to
    // 4 bits, the branch-free loop above.
    expect_one_width_loops_follow_the_entry_by_entry_path(library_routine<KernelFn>("modqamv_c"),
                                                          {-3, -1, 0, 1, 2, 3, 4, 5, 31, 32, 33, 62, 63, 64, 100}, 30);
}

// Decides all points of `points` with one order for the whole vector, by
// the library's kernel (an order per entry) and by the companion's (one
// order for all), and checks each decision against the formula.
void expect_decisions_of_formula(const std::vector<std::pair<double, double>> &points, int M) {
    auto demodpskv = library_routine<KernelFn>("demodpskv_c");
    auto demodpsk = real_companion<KernelFn>("demodpsk_c");
    std::vector<double> I, Q;
    for (const auto &[i, q] : points) {
        I.push_back(i);
        Q.push_back(q);
    }
    int n = static_cast<int>(I.size());
    std::vector<int> order(I.size(), M);
    std::vector<double> library(I.size(), kUntouched), companion(I.size(), kUntouched);
    demodpskv(&n, order.data(), I.data(), Q.data(), library.data());
    int m = M;
    demodpsk(&n, &m, I.data(), Q.data(), companion.data());
    for (std::size_t j = 0; j < I.size(); ++j) {
        const int want = psk_decision_formula(I[j], Q[j], M);
        ASSERT_TRUE(library[j] == want && companion[j] == want)
            << "M " << M << " (I, Q) = (" << I[j] << ", " << Q[j] << ")" << std::hexfloat << " = ("
            << I[j] << ", " << Q[j] << "): library " << library[j] << ", companion "
            << companion[j] << ", formula " << want;
    }
}

// Every representable point within `steps` units in the last place, along
// I and along Q, of the point (I, Q).
void add_neighbourhood(std::vector<std::pair<double, double>> &points, double I, double Q, int steps) {
    double i_lo = I, q_lo = Q;
    for (int s = 0; s < steps; ++s) {
        i_lo = std::nextafter(i_lo, -kInf);
        q_lo = std::nextafter(q_lo, -kInf);
    }
    double i = i_lo;
    for (int a = 0; a <= 2 * steps; ++a, i = std::nextafter(i, kInf)) {
        double q = q_lo;
        for (int b = 0; b <= 2 * steps; ++b, q = std::nextafter(q, kInf)) points.emplace_back(i, q);
    }
}

TEST(PskDecisionKernel, EveryPointNextToEverySectorBoundaryGetsTheFormulasSector) {
    const double radii[] = {1.0, 0.7071067811865476, 3e-8, 1e-300, 5e-320, 1e8, 1e300};
    for (int M : {2, 4, 8, 3, 16}) {
        std::vector<std::pair<double, double>> points;
        for (int k = 0; k < M; ++k) {
            // The boundary between sectors k-1 and k, at angle 2 pi k / M of
            // (I, -Q); its axes and diagonals are exact where they exist.
            const double a = kTwoPi * k / M;
            for (double r : radii) {
                double I = r * std::cos(a), Q = -r * std::sin(a);
                if (4 * k % M == 0) {  // on an axis: one coordinate exactly 0
                    if (std::fabs(I) < std::fabs(Q)) I = 0.0;
                    else Q = 0.0;
                }
                if (8 * k % M == 0 && 4 * k % M != 0) {  // on a diagonal: |I| = |Q|
                    Q = std::copysign(std::fabs(I), Q);
                }
                add_neighbourhood(points, I, Q, 12);
            }
        }
        // Signed zeros, the smallest subnormals, infinities and NaN on and
        // around the axes.
        const double specials[] = {0.0, -0.0, 5e-324, -5e-324, 1e-310, -1e-310, 1.0, -1.0,
                                   kInf, -kInf, kNaN};
        for (double i : specials)
            for (double q : specials) points.emplace_back(i, q);
        expect_decisions_of_formula(points, M);
    }
}

TEST(PskDecisionKernel, NoisyPointsGetTheFormulasSector) {
    std::mt19937_64 gen(7);
    std::normal_distribution<double> noise(0.0, 0.6);
    for (int M : {2, 4, 8, 5}) {
        std::vector<std::pair<double, double>> points;
        for (int j = 0; j < 20000; ++j) {
            const double a = kTwoPi * static_cast<double>(j % M) / M + kPi / M;
            points.emplace_back(std::cos(a) + noise(gen), -std::sin(a) + noise(gen));
        }
        expect_decisions_of_formula(points, M);
    }
}

TEST(PskDecisionKernel, OrdersPerEntryAndDecisionsIntoAnInputBuffer) {
    auto demodpskv = library_routine<KernelFn>("demodpskv_c");
    std::mt19937_64 gen(11);
    std::uniform_real_distribution<double> coordinate(-1.0, 1.0);
    const int orders[] = {4, 8, 2, 3, 4};
    const int n0 = 700;
    std::vector<double> I(n0), Q(n0);
    std::vector<int> order(n0);
    for (int j = 0; j < n0; ++j) {
        I[j] = coordinate(gen);
        Q[j] = (j % 9 == 0) ? 0.0 : coordinate(gen);
        order[j] = orders[j % 5];
    }
    for (int target = 0; target < 3; ++target) {
        std::vector<double> i_in = I, q_in = Q, out(n0, kUntouched);
        double *y = target == 0 ? out.data() : target == 1 ? i_in.data() : q_in.data();
        int n = n0;
        demodpskv(&n, order.data(), i_in.data(), q_in.data(), y);
        for (int j = 0; j < n0; ++j)
            ASSERT_EQ(y[j], psk_decision_formula(I[j], Q[j], order[j])) << j << " into " << target;
    }
    // The same points with one order for all: the sector path into an input.
    std::vector<double> i_in = I, q_in = Q;
    std::vector<int> four(n0, 4);
    int n = n0;
    demodpskv(&n, four.data(), i_in.data(), q_in.data(), i_in.data());
    for (int j = 0; j < n0; ++j) ASSERT_EQ(i_in[j], psk_decision_formula(I[j], Q[j], 4)) << j;
}

}  // namespace
}  // namespace vexil::test
