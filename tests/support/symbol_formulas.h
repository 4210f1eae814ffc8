// The PSK mapping and decision as their formulas are written, evaluated
// plainly, for tests that hold the kernels' fast paths to them bit for bit.
#ifndef VEXIL_TEST_SYMBOL_FORMULAS_H
#define VEXIL_TEST_SYMBOL_FORMULAS_H

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <vector>

#include "vexil_common/integers.h"

namespace vexil::test {

inline bool same_bits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// The mapping: angle -(2u+1)pi/M, u not rounded.
inline void psk_formula(double u, int M, double &I, double &Q) {
    const double phi = (2.0 * u + 1.0) * kPi / static_cast<double>(M);
    I = std::cos(phi);
    Q = -std::sin(phi);
}

// The decision: the angle of (I, -Q) in [0, 2pi), times M / 2pi,
// truncated; an angle rounded up to 2pi belongs to the last sector.
inline int psk_decision_formula(double I, double Q, int M) {
    double theta = std::atan2(-Q, I);
    if (theta < 0.0) theta = theta + kTwoPi;
    const double s = theta * static_cast<double>(M) / kTwoPi;
    int k = (s == s && s < 2147483648.0) ? static_cast<int>(s) : 0;
    if (M > 0 && k >= M) k = M - 1;
    return k;
}

// The QAM mapper's signature: n, widths, symbols, I, Q.
using QamKernel = void (*)(int *, int *, double *, double *, double *);

// Beyond widths 1 ... 30, and for symbols beyond the 32-bit range or NaN,
// the levels are the kernel's own choice (a saturating truncation): the
// loops for a whole vector of one width must make the one the loop taking a
// width per entry makes (the path taken when the width changes every other
// entry).  The symbols, `repeats` times over, at each of `widths`.
inline void expect_one_width_loops_follow_the_entry_by_entry_path(QamKernel modqamv,
                                                                 std::initializer_list<int> widths,
                                                                 int repeats) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    const double symbols[] = {0, 7, -7, 1e300, -1e300, kInf, -kInf, kNaN, 4294967295.0,
                              2147483648.5, -2147483649.0, -kNaN, 0.5};
    // An odd count of symbols: repeated, each meets both kinds of entry.
    static_assert(std::size(symbols) % 2 == 1);
    for (int b : widths) {
        std::vector<double> u;
        for (int r = 0; r < repeats; ++r) u.insert(u.end(), std::begin(symbols), std::end(symbols));
        int n = static_cast<int>(u.size());
        std::vector<int> same(u.size(), b), alternating(u.size(), b);
        for (std::size_t i = 1; i < alternating.size(); i += 2) alternating[i] = 4;
        std::vector<double> I1(u.size()), Q1(u.size()), I2(u.size()), Q2(u.size());
        modqamv(&n, same.data(), u.data(), I1.data(), Q1.data());
        modqamv(&n, alternating.data(), u.data(), I2.data(), Q2.data());
        for (std::size_t i = 0; i < u.size(); i += 2)
            ASSERT_TRUE(same_bits(I1[i], I2[i]) && same_bits(Q1[i], Q2[i]))
                << "b " << b << " u " << u[i] << " entry " << i;
    }
}

}  // namespace vexil::test

#endif
