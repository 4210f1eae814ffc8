// modpskv_c, modqamv_c, demodpskv_c and demodqamv_c as built for each CPU level, against
// the formulas bit for bit.  The library carries every level's variant but
// a machine dispatches to one, so the tests take each variant from the
// kernel's table, which a module built from the kernels' sources hands out
// by name (libvexil_symbol_kernel_variants.so); a variant the CPU cannot
// run is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "block_harness.h"
#include "modulation/kernel_variants.h"
#include "sources/symbol_draws.h"
#include "vexil_common/integers.h"
#include "symbol_formulas.h"

namespace vexil::test {
namespace {

using KernelFn = void (*)(int *, int *, double *, double *, double *);

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Every kernel has a variant of each of these names.
const std::string kVariants[] = {"generic", "avx2", "avx512"};

using VariantTables = const kernels::KernelVariant *(*)(const char *kernel, int *count);

// The variant of `kernel` named `variant`, or nullptr when this CPU cannot
// run it (a kernel without such a variant fails the test).  The module
// stays loaded (a Library never unloads).
KernelFn variant_kernel(const std::string &variant, const char *kernel) {
    const Library module("libvexil_symbol_kernel_variants.so");
    int count = 0;
    const kernels::KernelVariant *table =
        module.function<VariantTables>("vexil_kernel_variants")(kernel, &count);
    for (int i = 0; i < count; ++i)
        if (variant == table[i].name) return table[i].runs_here() ? table[i].run : nullptr;
    ADD_FAILURE() << kernel << " has no variant " << variant;
    return nullptr;
}

// The QAM levels as written, in 64-bit arithmetic, widths 1 ... 30.
void qam_formula(double u, int b, double &I, double &Q) {
    const int h = b / 2;
    const int64_t m = (int64_t{1} << h) - 1;
    const int64_t q_mask = (int64_t{1} << b) - (int64_t{1} << h);
    const double c = (u == u) ? std::fmax(-2147483648.0, std::fmin(u, 2147483647.0)) : 0.0;
    const auto w = static_cast<int64_t>(static_cast<uint32_t>(static_cast<int32_t>(c)));
    I = static_cast<double>(2 * (w & m) - m);
    Q = static_cast<double>(2 * ((w & q_mask) >> h) - m);
}

// The QAM demapping as written, ((q + m) / 2) * 2^h + (p + m) / 2 with
// truncating divisions, in 64-bit arithmetic and the index wrapped to 32
// bits; the levels truncated, saturated at the 32-bit range, NaN as 0.
// Widths 1 ... 30.
double qam_index_formula(double I, double Q, int b) {
    const auto level = [](double v) {
        const double c = (v == v) ? std::fmax(-2147483648.0, std::fmin(v, 2147483647.0)) : 0.0;
        return static_cast<int64_t>(static_cast<int32_t>(c));
    };
    const int h = b / 2;
    const int64_t m = (int64_t{1} << h) - 1;
    const int64_t index = ((level(Q) + m) / 2) * (int64_t{1} << h) + (level(I) + m) / 2;
    return static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(index)));
}

// A vector of n whole symbols of order M, with `odd` (a symbol the table
// cannot settle, or one of another order) at entry `at` (none when at < 0).
struct PskCase {
    int M, n, at;
    double odd;
    int odd_order;  // the order of the odd entry
};

std::vector<PskCase> psk_cases() {
    std::vector<PskCase> cases;
    const int orders[] = {1, 2, 3, 4, 5, 7, 8, 9, 11, 12, 15, 16, 17, 32, 33, 64, 65, 0, -4};
    for (int M : orders) {
        const double m = M;
        // Lengths around a group of 8, a run loaded four groups ahead and a
        // chunk of 256, all whole: the fast loops alone settle them.
        for (int n : {1, 7, 8, 9, 31, 32, 33, 40, 255, 256, 257, 1030}) cases.push_back({M, n, -1, 0, M});
        // One odd entry, in the first, a middle or the last group of a run
        // loaded ahead, in the groups after it, or in the tail.
        const double odds[] = {m, m + 1.0, -1.0, 0.5, m - 0.5, -0.0, 1e300, kInf, -kInf, kNaN,
                               std::nextafter(1.0, 2.0), 1e-300};
        for (int at : {0, 5, 8, 17, 31, 32, 39, 40, 47, 76})
            for (double odd : odds) cases.push_back({M, 77, at, odd, M});
        for (int at : {0, 13, 31, 32, 45, 76}) cases.push_back({M, 77, at, 1.0, M == 8 ? 4 : 8});
    }
    return cases;
}

using MapperVariant = ::testing::TestWithParam<std::string>;

TEST_P(MapperVariant, PskPointsHaveTheFormulasBits) {
    const KernelFn modpskv = variant_kernel(GetParam(), "modpskv_c");
    if (modpskv == nullptr) GTEST_SKIP() << "this CPU cannot run " << GetParam();
    for (const PskCase &c : psk_cases()) {
        std::vector<double> u(static_cast<std::size_t>(c.n));
        std::vector<int> order(u.size(), c.M);
        const int alphabet = c.M > 0 ? c.M : 1;
        for (std::size_t i = 0; i < u.size(); ++i) u[i] = static_cast<double>((i * 7) % alphabet);
        if (c.at >= 0) {
            u[static_cast<std::size_t>(c.at)] = c.odd;
            order[static_cast<std::size_t>(c.at)] = c.odd_order;
        }
        // Separate outputs, then the symbols' own buffer as I or as Q.
        for (int into : {0, 1, 2}) {
            std::vector<double> buffer = u, I(u.size(), kUntouched), Q(u.size(), kUntouched);
            double *i_out = into == 1 ? buffer.data() : I.data();
            double *q_out = into == 2 ? buffer.data() : Q.data();
            int n = c.n;
            modpskv(&n, order.data(), buffer.data(), i_out, q_out);
            for (std::size_t i = 0; i < u.size(); ++i) {
                double eI, eQ;
                psk_formula(u[i], order[i], eI, eQ);
                ASSERT_TRUE(same_bits(i_out[i], eI) && same_bits(q_out[i], eQ))
                    << "M " << order[i] << " u " << u[i] << " entry " << i << " of " << c.n
                    << " into " << into << ": " << i_out[i] << "," << q_out[i] << " instead of "
                    << eI << "," << eQ;
            }
        }
    }
}

TEST_P(MapperVariant, QamLevelsHaveTheFormulasBits) {
    const KernelFn modqamv = variant_kernel(GetParam(), "modqamv_c");
    if (modqamv == nullptr) GTEST_SKIP() << "this CPU cannot run " << GetParam();
    const double symbols[] = {0, 1, 5, 6, 7, 8, 9, 15, 16, 17, 255, 2.9, -0.5, -1, -2.5, -1000,
                              65535, 1073741823, 2147483647.0, -2147483648.0, 3e9, -3e9, kInf,
                              -kInf, kNaN, -0.0};
    for (int b : {1, 2, 3, 4, 5, 6, 8, 11, 16, 30})
    for (int n : {1, 8, 26, 33, 257, 1030})
    for (bool mixed : {false, true}) {
        std::vector<double> u(static_cast<std::size_t>(n));
        for (std::size_t i = 0; i < u.size(); ++i) u[i] = symbols[(i * 5) % std::size(symbols)];
        std::vector<int> bits(u.size(), b);
        if (mixed) bits[u.size() / 2] = b == 4 ? 2 : 4;
        std::vector<double> I(u.size(), kUntouched), Q(u.size(), kUntouched);
        modqamv(&n, bits.data(), u.data(), I.data(), Q.data());
        for (std::size_t i = 0; i < u.size(); ++i) {
            double eI, eQ;
            qam_formula(u[i], bits[i], eI, eQ);
            ASSERT_TRUE(same_bits(I[i], eI) && same_bits(Q[i], eQ))
                << "b " << bits[i] << " u " << u[i] << " entry " << i << " of " << n << ": " << I[i]
                << "," << Q[i] << " instead of " << eI << "," << eQ;
        }
    }
}

// Vectors of ordinary symbols (whole, negative, fractional, none beyond the
// 32-bit range), which the table loops settle alone, at lengths around
// their steps and a chunk; then one entry planted beyond the range, NaN or
// of another width, in the first step, the middle or the tail.
TEST_P(MapperVariant, QamLevelsOfOrdinarySymbolsHaveTheFormulasBits) {
    const KernelFn modqamv = variant_kernel(GetParam(), "modqamv_c");
    if (modqamv == nullptr) GTEST_SKIP() << "this CPU cannot run " << GetParam();
    enum class Plant { kNone, kBeyond, kNaN, kOtherWidth };
    for (int b : {1, 2, 3, 4, 5, 6, 7, 8})
    for (int n : {4, 7, 8, 9, 15, 16, 17, 255, 256, 1030})
    for (Plant plant : {Plant::kNone, Plant::kBeyond, Plant::kNaN, Plant::kOtherWidth})
    for (int at : {0, n / 2, n - 1}) {
        if (plant == Plant::kNone && at != 0) continue;
        const auto size = static_cast<std::size_t>(n);
        std::vector<double> u(size);
        for (std::size_t i = 0; i < size; ++i) {
            const double whole = static_cast<double>((i * 7919) % 1000) - 100.0;
            u[i] = i % 5 == 3 ? whole + 0.75 : whole;
        }
        std::vector<int> bits(size, b);
        const auto k = static_cast<std::size_t>(at);
        if (plant == Plant::kBeyond) u[k] = 3e9;
        if (plant == Plant::kNaN) u[k] = kNaN;
        if (plant == Plant::kOtherWidth) bits[k] = b == 4 ? 6 : 4;
        std::vector<double> I(size, kUntouched), Q(size, kUntouched);
        int count = n;
        modqamv(&count, bits.data(), u.data(), I.data(), Q.data());
        for (std::size_t i = 0; i < size; ++i) {
            double eI, eQ;
            qam_formula(u[i], bits[i], eI, eQ);
            ASSERT_TRUE(same_bits(I[i], eI) && same_bits(Q[i], eQ))
                << "b " << bits[i] << " u " << u[i] << " entry " << i << " of " << n << ": "
                << I[i] << "," << Q[i] << " instead of " << eI << "," << eQ;
        }
    }
}

TEST_P(MapperVariant, QamWidthsOutsideTheRangeAgreeWithTheEntryByEntryPath) {
    const KernelFn modqamv = variant_kernel(GetParam(), "modqamv_c");
    if (modqamv == nullptr) GTEST_SKIP() << "this CPU cannot run " << GetParam();
    expect_one_width_loops_follow_the_entry_by_entry_path(modqamv,
                                                          {-64, -3, -1, 0, 31, 32, 33, 63, 64, 100}, 21);
}

TEST_P(MapperVariant, PskDecisionsNextToTheBoundariesAreTheFormulas) {
    const KernelFn demodpskv = variant_kernel(GetParam(), "demodpskv_c");
    if (demodpskv == nullptr) GTEST_SKIP() << "this CPU cannot run " << GetParam();
    for (int M : {2, 3, 4, 8, 16}) {
        // The points on and a few units in the last place beside every
        // boundary of 8 sectors (those of 2 and 4 among them), at three
        // radii, then the points no sector test places.
        std::vector<double> I, Q;
        for (int b = 0; b < 8; ++b)
            for (double r : {1.0, 1e-3, 1e5}) {
                const double x = r * std::cos(kTwoPi * b / 8.0), y = r * std::sin(kTwoPi * b / 8.0);
                double xs = x, ys = y;
                for (int step = 0; step < 3; ++step) {
                    for (double xi : {xs, std::nextafter(xs, kInf), std::nextafter(xs, -kInf)})
                        for (double yi : {ys, std::nextafter(ys, kInf), std::nextafter(ys, -kInf)}) {
                            I.push_back(xi);
                            Q.push_back(-yi);
                        }
                    xs = std::nextafter(std::nextafter(xs, kInf), kInf);
                    ys = std::nextafter(std::nextafter(ys, -kInf), -kInf);
                }
            }
        for (double x : {0.0, -0.0, 1.0, -1.0, kInf, -kInf, kNaN, 1e-310})
            for (double y : {0.0, -0.0, 1.0, -1.0, kInf, kNaN, 1e-310}) {
                I.push_back(x);
                Q.push_back(y);
            }
        int n = static_cast<int>(I.size());
        std::vector<int> order(I.size(), M);
        // A separate output, then the decisions written over I or over Q.
        for (int into : {0, 1, 2}) {
            std::vector<double> i_in = I, q_in = Q, separate(I.size(), kUntouched);
            double *y = into == 1 ? i_in.data() : into == 2 ? q_in.data() : separate.data();
            demodpskv(&n, order.data(), i_in.data(), q_in.data(), y);
            for (std::size_t i = 0; i < I.size(); ++i)
                ASSERT_TRUE(same_bits(y[i], static_cast<double>(psk_decision_formula(I[i], Q[i], M))))
                    << "M " << M << " point (" << I[i] << ", " << Q[i] << ") into " << into << ": "
                    << y[i];
        }
    }
}

// Whole vectors of noisy points at every angle and a spread of radii, as a
// receiver hands them over, the sectors then decided a chunk at a time by
// signs; one entry a vector planted next to a boundary, given another
// order, or made NaN, in the first or a middle group, the last full group
// or the tail of a chunk.
TEST_P(MapperVariant, PskDecisionsOfNoisyPointsAreTheFormulas) {
    const KernelFn demodpskv = variant_kernel(GetParam(), "demodpskv_c");
    if (demodpskv == nullptr) GTEST_SKIP() << "this CPU cannot run " << GetParam();
    uint64_t draw = 0x2545F4914F6CDD1Du;
    const auto uniform = [&draw] {  // in [0, 1)
        draw = draw * 6364136223846793005u + 1442695040888963407u;
        return static_cast<double>(draw >> 11) * 0x1.0p-53;
    };
    enum class Plant { kNone, kBoundary, kOtherOrder, kNaN };
    for (int M : {2, 4, 8, 3})
    for (int n : {8, 9, 255, 256, 1030})
    for (Plant plant : {Plant::kNone, Plant::kBoundary, Plant::kOtherOrder, Plant::kNaN})
    for (int at : {0, 13, 247, 255}) {
        if (at >= n || (plant == Plant::kNone && at != 0)) continue;
        const auto size = static_cast<std::size_t>(n);
        std::vector<double> I(size), Q(size);
        std::vector<int> order(size, M);
        for (std::size_t i = 0; i < size; ++i) {
            const double r = std::ldexp(0.5 + uniform(), static_cast<int>(uniform() * 40.0) - 20);
            const double phi = kTwoPi * uniform();
            I[i] = r * std::cos(phi);
            Q[i] = r * std::sin(phi);
        }
        const auto k = static_cast<std::size_t>(at);
        if (plant == Plant::kBoundary) {
            I[k] = std::cos(kTwoPi * 3.0 / 8.0);
            Q[k] = std::nextafter(-std::sin(kTwoPi * 3.0 / 8.0), 0.0);
        } else if (plant == Plant::kOtherOrder) {
            order[k] = M == 4 ? 8 : 4;
        } else if (plant == Plant::kNaN) {
            Q[k] = kNaN;
        }
        for (int into : {0, 1, 2}) {
            std::vector<double> i_in = I, q_in = Q, separate(size, kUntouched);
            double *y = into == 1 ? i_in.data() : into == 2 ? q_in.data() : separate.data();
            int count = n;
            demodpskv(&count, order.data(), i_in.data(), q_in.data(), y);
            for (std::size_t i = 0; i < size; ++i)
                ASSERT_TRUE(same_bits(y[i], static_cast<double>(
                                                psk_decision_formula(I[i], Q[i], order[i]))))
                    << "M " << order[i] << " point (" << I[i] << ", " << Q[i] << ") entry " << i
                    << " of " << n << " into " << into << ": " << y[i];
        }
    }
}

// Vectors of received points, as a receiver hands them over (every angle,
// radii 0.5 ... 2: chunks the sign bits decide), with one point planted in
// the first, a middle or the last group of a chunk or in its tail: on a
// boundary of the order and a few units in the last place either side of
// it, a little farther off it (2^-16 ... 2^-30 rad, either side of the
// margins the fast loops keep), a point the angle's rounding puts on the
// other side of a boundary from its signs ((1e-17, -1): the formula's 1,
// the signs' 0), zeros, subnormal, huge, infinite and NaN coordinates (NaNs
// whose upper words are all ones among them).
// Each must make its chunk go entry by entry, or be decided as the formula
// decides it.
TEST_P(MapperVariant, PskDecisionsOfReceivedPointsWithOneOddPointAreTheFormulas) {
    const KernelFn demodpskv = variant_kernel(GetParam(), "demodpskv_c");
    if (demodpskv == nullptr) GTEST_SKIP() << "this CPU cannot run " << GetParam();
    uint64_t draw = 0xD1B54A32D192ED03u;
    const auto uniform = [&draw] {  // in [0, 1)
        draw = draw * 6364136223846793005u + 1442695040888963407u;
        return static_cast<double>(draw >> 11) * 0x1.0p-53;
    };
    struct Point {
        double I, Q;
    };
    for (int M : {2, 4, 8}) {
        std::vector<Point> odd;
        for (int b = 0; b < M; ++b) {
            const double phi = kTwoPi * b / M;  // a boundary: (I, Q) = (cos, -sin)
            const double x = std::cos(phi), y = std::sin(phi);
            for (double xi : {x, std::nextafter(x, kInf), std::nextafter(x, -kInf)})
                for (double yi : {y, std::nextafter(y, kInf), std::nextafter(y, -kInf)})
                    odd.push_back({xi, -yi});
            for (int e = 16; e <= 30; ++e)
                for (double side : {1.0, -1.0}) {
                    const double off = phi + side * std::ldexp(1.0, -e);
                    odd.push_back({1.5 * std::cos(off), -1.5 * std::sin(off)});
                }
        }
        const double tiny = 1e-17, sub = 1e-310, huge = 1e300;
        // NaNs whose upper words are all ones but the sign.
        const double wide_nan = std::bit_cast<double>(uint64_t{0x7FFFFFFFFFFFFFFF});
        const double negative_wide_nan = std::bit_cast<double>(uint64_t{0xFFFFFFFF00000001});
        for (Point p : {Point{tiny, -1}, Point{tiny, 1}, Point{-tiny, -1}, Point{-tiny, 1},
                        Point{1, tiny}, Point{1, -tiny}, Point{-1, tiny}, Point{-1, -tiny},
                        Point{1, -1}, Point{-1, 1}, Point{1, std::nextafter(-1.0, 0.0)},
                        Point{0, 0}, Point{-0.0, 1}, Point{0, -0.0}, Point{1, 0}, Point{-1, -0.0},
                        Point{sub, sub}, Point{sub, -2 * sub}, Point{huge, huge},
                        Point{1.7e308, -1.7e308}, Point{1e-6, 1}, Point{kInf, 1},
                        Point{1, -kInf}, Point{kInf, kInf}, Point{kNaN, 1}, Point{1, kNaN},
                        Point{kNaN, kNaN}, Point{-kNaN, 0.5}, Point{-1, wide_nan},
                        Point{wide_nan, -1}, Point{negative_wide_nan, 1}, Point{-1, negative_wide_nan}})
            odd.push_back(p);
        // (length, entry of the odd point): the first, a middle and the last
        // group, the tail, either side of the end of a chunk of 256 and of
        // one of 1024.
        std::vector<std::pair<int, int>> placements{{1030, 1023}, {1030, 1027}};
        for (int n : {8, 17, 256, 300})
            for (int at : {0, 5, 131, 255, 299})
                if (at < n) placements.emplace_back(n, at);
        for (auto [n, at] : placements) {
            const auto size = static_cast<std::size_t>(n);
            std::vector<double> I(size), Q(size);
            for (std::size_t i = 0; i < size; ++i) {
                const double r = 0.5 + 1.5 * uniform(), phi = kTwoPi * uniform();
                I[i] = r * std::cos(phi);
                Q[i] = r * std::sin(phi);
            }
            const std::vector<int> order(size, M);
            // The plain vector once, then each odd point in it.
            for (std::size_t k = 0; k <= odd.size(); ++k) {
                std::vector<double> i_in = I, q_in = Q;
                if (k < odd.size()) {
                    i_in[static_cast<std::size_t>(at)] = odd[k].I;
                    q_in[static_cast<std::size_t>(at)] = odd[k].Q;
                }
                const std::vector<double> i_sent = i_in, q_sent = q_in;
                for (int into : {0, 1, 2}) {
                    std::vector<double> separate(size, kUntouched);
                    std::vector<double> i_buf = i_sent, q_buf = q_sent;
                    double *y = into == 1 ? i_buf.data() : into == 2 ? q_buf.data() : separate.data();
                    int count = n;
                    std::vector<int> orders = order;
                    demodpskv(&count, orders.data(), i_buf.data(), q_buf.data(), y);
                    for (std::size_t i = 0; i < size; ++i)
                        ASSERT_TRUE(same_bits(
                            y[i], static_cast<double>(psk_decision_formula(i_sent[i], q_sent[i], M))))
                            << "M " << M << " point (" << i_sent[i] << ", " << q_sent[i]
                            << ") entry " << i << " of " << n << " odd point " << k << " at " << at
                            << " into " << into << ": " << y[i];
                }
            }
        }
    }
}

// Grid and off-grid levels, the extremes and the values no conversion
// takes, at lengths around every group and chunk; the indices written over
// I, over Q and over I shifted by one entry (then entry by entry, in order).
TEST_P(MapperVariant, QamIndicesHaveTheFormulasBits) {
    const KernelFn demodqamv = variant_kernel(GetParam(), "demodqamv_c");
    if (demodqamv == nullptr) GTEST_SKIP() << "this CPU cannot run " << GetParam();
    const double levels[] = {-3, -1, 1, 3, 5, 7, -7, 0.5, -0.5, 1.9, -4, -5, 2.9, -2.9, 65535,
                             -65536, 1073741823.5, 2147483647.0, 2147483647.5, -2147483648.0,
                             -2147483648.5, 3e9, -3e9, 1e300, -1e300, kInf, -kInf, kNaN, -0.0,
                             1e-300};
    constexpr std::size_t kLevels = std::size(levels);
    for (int b : {1, 2, 3, 4, 5, 6, 8, 11, 16, 29, 30})
    for (int n : {1, 3, 4, 7, 8, 9, 15, 16, 17, 31, 255, 256, 257, 1030})
    for (int into : {0, 1, 2, 3}) {
        const auto size = static_cast<std::size_t>(n);
        std::vector<double> I(size + 1), Q(size + 1);
        for (std::size_t i = 0; i <= size; ++i) {
            I[i] = levels[(i * 7) % kLevels];
            Q[i] = levels[(i * 11 + 3) % kLevels];
        }
        std::vector<double> separate(size, kUntouched);
        // Into I shifted by one: y[i] is I[i + 1], so entry i reads the
        // index written at entry i - 1 as its Q level.
        double *i_in = into == 3 ? I.data() + 1 : I.data();
        double *q_in = into == 3 ? I.data() : Q.data();
        double *y = into == 1 ? I.data() : into == 2 ? Q.data() : into == 3 ? I.data() + 1
                                                                             : separate.data();
        std::vector<double> expected(size), i_seq(I), q_seq(Q);
        double *ei = into == 3 ? i_seq.data() + 1 : i_seq.data();
        double *eq = into == 3 ? i_seq.data() : q_seq.data();
        for (std::size_t i = 0; i < size; ++i) {
            expected[i] = qam_index_formula(ei[i], eq[i], b);
            if (into == 3) ei[i] = expected[i];
        }
        std::vector<int> bits(size, b);
        demodqamv(&n, bits.data(), i_in, q_in, y);
        for (std::size_t i = 0; i < size; ++i)
            ASSERT_TRUE(same_bits(y[i], expected[i]))
                << "b " << b << " entry " << i << " of " << n << " into " << into << ": " << y[i]
                << " instead of " << expected[i];
    }
}

// Whole vectors of grid levels moved by noise, as a receiver hands them
// over: a little above the grid only (every level + m at least 0), either
// side of it (levels below -m among them), and levels at the edges of the
// ranges the vector loops take (-m - 1 on both axes gives an index of 0
// from two negative halves; the largest levels a wide width has), each
// vector of one width, at lengths around a group and a chunk.
TEST_P(MapperVariant, QamIndicesOfNoisyGridLevelsHaveTheFormulasBits) {
    const KernelFn demodqamv = variant_kernel(GetParam(), "demodqamv_c");
    if (demodqamv == nullptr) GTEST_SKIP() << "this CPU cannot run " << GetParam();
    uint64_t draw = 0x9E3779B97F4A7C15u;
    const auto uniform = [&draw] {  // in [0, 1)
        draw = draw * 6364136223846793005u + 1442695040888963407u;
        return static_cast<double>(draw >> 11) * 0x1.0p-53;
    };
    enum class Noise { kAbove, kEitherSide, kEdges };
    for (int b : {1, 2, 3, 4, 5, 6, 8, 10, 16, 29, 30})
    for (Noise noise : {Noise::kAbove, Noise::kEitherSide, Noise::kEdges})
    for (int n : {8, 9, 255, 256, 1030}) {
        const int h = b / 2;
        const double m = static_cast<double>((int64_t{1} << h) - 1);
        const auto size = static_cast<std::size_t>(n);
        std::vector<double> I(size), Q(size), y(size, kUntouched);
        for (std::size_t i = 0; i < size; ++i) {
            const double grid_i = 2.0 * std::floor(uniform() * (m + 1.0)) - m;
            const double grid_q = 2.0 * std::floor(uniform() * (m + 1.0)) - m;
            switch (noise) {
                case Noise::kAbove:
                    I[i] = grid_i + uniform();
                    Q[i] = grid_q + uniform();
                    break;
                case Noise::kEitherSide:
                    I[i] = grid_i + 2.4 * uniform() - 1.2;
                    Q[i] = grid_q + 2.4 * uniform() - 1.2;
                    break;
                case Noise::kEdges: {
                    const double edges[] = {-m - 1.0, -m - 1.5, -m, m, 1073741823.0,
                                            -1073741824.0, 536870911.9, std::ldexp(1.0, 30 - h),
                                            std::ldexp(1.0, 29 - h) - 1.0, -0.0};
                    I[i] = i % 3 == 0 ? edges[(i / 3) % std::size(edges)] : grid_i;
                    Q[i] = i % 2 == 0 ? edges[(i / 2 + 1) % std::size(edges)] : grid_q;
                    if (i % 7 == 0) I[i] = Q[i] = -m - 1.0;
                    break;
                }
            }
        }
        std::vector<int> bits(size, b);
        int count = n;
        demodqamv(&count, bits.data(), I.data(), Q.data(), y.data());
        for (std::size_t i = 0; i < size; ++i)
            ASSERT_TRUE(same_bits(y[i], qam_index_formula(I[i], Q[i], b)))
                << "b " << b << " noise " << static_cast<int>(noise) << " entry " << i << " of "
                << n << " (" << I[i] << ", " << Q[i] << "): " << y[i] << " instead of "
                << qam_index_formula(I[i], Q[i], b);
    }
}

// Beyond widths 1 ... 30 the index is the kernel's own choice: a vector of
// one width gives the indices the entry-by-entry path gives (taken when the
// width changes every other entry).
TEST_P(MapperVariant, QamIndicesOfOtherWidthsAgreeWithTheEntryByEntryPath) {
    const KernelFn demodqamv = variant_kernel(GetParam(), "demodqamv_c");
    if (demodqamv == nullptr) GTEST_SKIP() << "this CPU cannot run " << GetParam();
    const double levels[] = {0, 7, -7, 1e300, -1e300, kInf, -kInf, kNaN, 4294967295.0,
                             2147483648.5, -2147483649.0, 0.5, 3};
    for (int b : {-64, -3, -2, -1, 0, 31, 32, 33, 60, 61, 62, 63, 64, 100}) {
        std::vector<double> I, Q;
        for (int r = 0; r < 21; ++r)
            for (std::size_t k = 0; k < std::size(levels); ++k) {
                I.push_back(levels[k]);
                Q.push_back(levels[(k * 5 + r) % std::size(levels)]);
            }
        int n = static_cast<int>(I.size());
        std::vector<int> same(I.size(), b), alternating(I.size(), b);
        for (std::size_t i = 1; i < alternating.size(); i += 2) alternating[i] = 4;
        std::vector<double> y1(I.size()), y2(I.size());
        demodqamv(&n, same.data(), I.data(), Q.data(), y1.data());
        demodqamv(&n, alternating.data(), I.data(), Q.data(), y2.data());
        for (std::size_t i = 0; i < I.size(); i += 2)
            ASSERT_TRUE(same_bits(y1[i], y2[i]))
                << "b " << b << " (" << I[i] << ", " << Q[i] << ") entry " << i << ": " << y1[i]
                << " instead of " << y2[i];
    }
}

using BitCounter = kernels::BitCounter;
using BitCountTable = const kernels::Variant<BitCounter> *(*)(int *count);

// teb2's count of the level named `variant`; nullptr when the counter has
// no such level or this CPU cannot run it.
BitCounter bit_counter(const std::string &variant) {
    const Library module("libvexil_symbol_kernel_variants.so");
    int count = 0;
    const auto *table = module.function<BitCountTable>("vexil_bit_count_variants")(&count);
    for (int i = 0; i < count; ++i)
        if (variant == table[i].name) return table[i].runs_here() ? table[i].run : nullptr;
    return nullptr;
}

// The count as written: bits 0 ... b-1 of the two symbols' 32-bit words
// that differ, the symbols truncated, saturated, NaN as 0.
long differing_bits_formula(const double *sent, const double *decided, int n, int b) {
    const auto word = [](double v) {
        const double c = (v == v) ? std::fmax(-2147483648.0, std::fmin(v, 2147483647.0)) : 0.0;
        return static_cast<uint32_t>(static_cast<int32_t>(c));
    };
    long count = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < b && j < 32; ++j) count += ((word(sent[i]) ^ word(decided[i])) >> j) & 1u;
    return count;
}

TEST_P(MapperVariant, BitCountsAreTheFormulas) {
    const BitCounter count = bit_counter(GetParam());
    if (count == nullptr) GTEST_SKIP() << "the count has no " << GetParam() << " variant this CPU runs";
    const double symbols[] = {0, 1, 2, 3, 5, 15, 2.9, -0.5, -1, -2, -3.7, 255, 65535, 1e9,
                              2147483647.0, 2147483648.0, -2147483648.0, -2147483649.0, 1e300,
                              -1e300, kInf, -kInf, kNaN, -0.0, 4294967295.0, 1e-300};
    constexpr std::size_t kSymbols = std::size(symbols);
    for (int b : {1, 2, 4, 7, 8, 9, 16, 31, 32})
    for (int n : {0, 1, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 64, 1030}) {
        std::vector<double> sent(static_cast<std::size_t>(n)), decided(sent.size());
        for (std::size_t i = 0; i < sent.size(); ++i) {
            sent[i] = symbols[(i * 3) % kSymbols];
            decided[i] = symbols[(i * 7 + 1) % kSymbols];
        }
        const uint32_t compared = b >= 32 ? 0xFFFFFFFFu : (1u << b) - 1u;
        EXPECT_EQ(count(sent.data(), decided.data(), n, compared),
                  differing_bits_formula(sent.data(), decided.data(), n, b))
            << "b " << b << " n " << n;
    }
}

using SymbolDrawer = kernels::SymbolDrawer;
using SymbolDrawTable = const kernels::Variant<SymbolDrawer> *(*)(int *count);

// genint's one-pass drawer of the level named `variant`; nullptr when it
// has no such level or this CPU cannot run it.
SymbolDrawer symbol_drawer(const std::string &variant) {
    const Library module("libvexil_symbol_kernel_variants.so");
    int count = 0;
    const auto *table = module.function<SymbolDrawTable>("vexil_symbol_draw_variants")(&count);
    for (int i = 0; i < count; ++i)
        if (variant == table[i].name) return table[i].runs_here() ? table[i].run : nullptr;
    return nullptr;
}

// Every count a call may have, short of a group of lanes, a whole number
// of them, one more, and long: each symbol is the field of its draw of the
// generator stepped one draw at a time, and the state returned is the one
// after the last draw, for each of genint's formats and widths at the ends
// of their range.
TEST_P(MapperVariant, SymbolDrawsAreTheGeneratorStepByStep) {
    const SymbolDrawer draw = symbol_drawer(GetParam());
    if (draw == nullptr) GTEST_SKIP() << "the drawer has no " << GetParam() << " variant this CPU runs";
    const kernels::SymbolField fields[] = {
        {0u, 1u, 1u, 0xFFFFFFFFu},  // antipodal
        {0u, 3u, 0u, 0u},           // unsigned, 2 bits
        {0u, 0u, 0u, 0u},           // unsigned, no bits
        {0u, 0xFFFFFFFFu, 0u, 0u},  // unsigned, the whole word
        {4u, 7u, 0u, 0u},           // signed, 3 bits
        {1u << 15, 0xFFFFu, 0u, 0u},  // signed, 16 bits: the draw less 2^15
    };
    for (const kernels::SymbolField &f : fields)
        for (uint32_t seed : {1u, 0u, 0xFFFFFFFFu, 2531011u})
            for (int n : {1, 2, 7, 8, 31, 32, 33, 64, 65, 1024, 1029}) {
                std::vector<double> y(static_cast<std::size_t>(n) + 1, -7.5);
                const uint32_t after = draw(seed, f, y.data(), n);
                uint32_t state = seed;
                for (int i = 0; i < n; ++i) {
                    state = state * 214013u + 2531011u;
                    const uint32_t r = (state >> 16) & 0x7FFFu;
                    const uint32_t w = ((((r - f.h) & f.mask) - f.h) << f.shift) + f.offset;
                    ASSERT_EQ(y[static_cast<std::size_t>(i)], static_cast<double>(static_cast<int32_t>(w)))
                        << "mask " << f.mask << " seed " << seed << " n " << n << " entry " << i;
                }
                EXPECT_EQ(y[static_cast<std::size_t>(n)], -7.5) << "written past the count";
                EXPECT_EQ(after, state) << "mask " << f.mask << " seed " << seed << " n " << n;
            }
}

// Calls of ordinary symbols only (no value that truncation alone gets
// wrong), as a link's are, so that no call falls back to the path that
// takes every value through the saturating conversion: positive, negative
// and fractional symbols whose differences reach every bit of the word,
// for widths up to a byte, just above, and the whole word.
TEST_P(MapperVariant, BitCountsOfOrdinarySymbolsAreTheFormulas) {
    const BitCounter count = bit_counter(GetParam());
    if (count == nullptr) GTEST_SKIP() << "the count has no " << GetParam() << " variant this CPU runs";
    for (int b : {1, 2, 3, 4, 5, 8, 9, 16, 32})
        for (int n : {31, 32, 33, 64, 95, 1029}) {
            std::vector<double> sent(static_cast<std::size_t>(n)), decided(sent.size());
            uint32_t x = 12345u;
            const auto next = [&x] {
                x = x * 1664525u + 1013904223u;
                return x;
            };
            for (std::size_t i = 0; i < sent.size(); ++i) {
                sent[i] = static_cast<double>(static_cast<int32_t>(next()) >> (next() % 31));
                decided[i] = i % 5 == 0 ? sent[i] : static_cast<double>(static_cast<int32_t>(next()) >> (next() % 31)) +
                                                        (i % 3 == 0 ? 0.75 : 0.0);
            }
            const uint32_t compared = b >= 32 ? 0xFFFFFFFFu : (1u << b) - 1u;
            EXPECT_EQ(count(sent.data(), decided.data(), n, compared),
                      differing_bits_formula(sent.data(), decided.data(), n, b))
                << "b " << b << " n " << n;
        }
}

// Calls of small integer symbols, as a link's are, each with at most one
// value that truncation alone gets wrong (NaN, beyond the range, or exactly
// -2^31) at a place of its own, head, middle, last whole step or tail: the
// count is the formula's whichever path the call takes.
TEST_P(MapperVariant, BitCountsOfSymbolsWithOneOddValueAnywhereAreTheFormulas) {
    const BitCounter count = bit_counter(GetParam());
    if (count == nullptr) GTEST_SKIP() << "the count has no " << GetParam() << " variant this CPU runs";
    const double odd[] = {kNaN, 1e300, -1e300, 2147483648.0, -2147483649.0, -2147483648.0, kInf};
    for (int n : {8, 13, 40, 64, 1029}) {
        std::vector<double> sent(static_cast<std::size_t>(n)), decided(sent.size());
        for (std::size_t i = 0; i < sent.size(); ++i) {
            sent[i] = static_cast<double>((i * 5 + 1) % 4);
            decided[i] = static_cast<double>((i * 3) % 4);
        }
        const int last = n - 1;
        for (int place : {-1, 0, n / 2, (n / 8) * 8 - 1, (n / 32) * 32 - 1, std::min((n / 32) * 32, last), last})
            for (double v : odd)
                for (bool in_sent : {false, true}) {
                    std::vector<double> s = sent, d = decided;
                    if (place >= 0) (in_sent ? s : d)[static_cast<std::size_t>(place)] = v;
                    for (int b : {2, 32}) {
                        const uint32_t compared = b >= 32 ? 0xFFFFFFFFu : (1u << b) - 1u;
                        ASSERT_EQ(count(s.data(), d.data(), n, compared),
                                  differing_bits_formula(s.data(), d.data(), n, b))
                            << "n " << n << " place " << place << " value " << v << " b " << b;
                    }
                }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, MapperVariant, ::testing::ValuesIn(kVariants),
                         [](const auto &info) { return info.param; });

}  // namespace
}  // namespace vexil::test
