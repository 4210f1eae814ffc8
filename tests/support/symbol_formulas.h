// The PSK mapping and decision as their formulas are written, evaluated
// plainly, for tests that hold the kernels' fast paths to them bit for bit.
#ifndef VEXIL_TEST_SYMBOL_FORMULAS_H
#define VEXIL_TEST_SYMBOL_FORMULAS_H

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace vexil::test {

inline bool same_bits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// The mapping: angle -(2u+1)pi/M, u not rounded.
inline void psk_formula(double u, int M, double &I, double &Q) {
    const double phi = (2.0 * u + 1.0) * std::numbers::pi / static_cast<double>(M);
    I = std::cos(phi);
    Q = -std::sin(phi);
}

// The decision: the angle of (I, -Q) in [0, 2pi), times M / 2pi,
// truncated; an angle rounded up to 2pi belongs to the last sector.
inline int psk_decision_formula(double I, double Q, int M) {
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    double theta = std::atan2(-Q, I);
    if (theta < 0.0) theta = theta + kTwoPi;
    const double s = theta * static_cast<double>(M) / kTwoPi;
    int k = (s == s && s < 2147483648.0) ? static_cast<int>(s) : 0;
    if (M > 0 && k >= M) k = M - 1;
    return k;
}

}  // namespace vexil::test

#endif
