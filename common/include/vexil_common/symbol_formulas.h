// The PSK and QAM mappings and decisions for one entry, written once for the
// block library's vector kernels and the companion's kernels of one order.
// Every fast path of those kernels is held to these, bit for bit.  What an
// order outside its range does (M <= 0, say) is left to each caller.
// Header only, no state.
#ifndef VEXIL_COMMON_SYMBOL_FORMULAS_H
#define VEXIL_COMMON_SYMBOL_FORMULAS_H

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "vexil_common/integers.h"

namespace vexil {

// ---- PSK -------------------------------------------------------------------

// Symbol u of an M-ary constellation sits at angle -(2u+1)pi/M: half a
// sector off the axes, natural binary order, clockwise as u grows.  u is
// used as a real number, not rounded.
inline void psk_point(double u, double M, double &I, double &Q) {
    const double phi = (2.0 * u + 1.0) * kPi / M;
    I = std::cos(phi);
    Q = -std::sin(phi);
}

// Sector k = [2pi k/M, 2pi(k+1)/M) of the angle of (I, -Q) is symbol k.  A
// point a hair below angle 0 gives theta + 2pi rounded to exactly 2pi, which
// would be sector M: it belongs to the last sector, M - 1.
inline double psk_decision(double I, double Q, int M) {
    double theta = std::atan2(-Q, I);
    if (theta < 0.0) theta = theta + kTwoPi;  // -0.0 stays: it is not below 0
    int k = to_int(theta * static_cast<double>(M) / kTwoPi);
    if (M > 0 && k >= M) k = M - 1;
    return static_cast<double>(k);
}

// For 2, 4 and 8 phases the sector boundaries are the axes and the
// diagonals, so signs and a comparison of magnitudes find the sector without
// an angle.  The angle's own rounding decides points within a few units in
// the last place of a boundary, so a point that lies closer than
// kPskBoundaryMargin (relative, about 2^-20 rad) to one, and every point the
// comparisons cannot place (zero, infinite, NaN), is left to psk_decision.
inline constexpr double kPskBoundaryMargin = 0x1.0p-20;

inline constexpr bool psk_decided_by_sectors(int M) { return M == 2 || M == 4 || M == 8; }

// The sector of (I, -Q) for M = 2, 4 or 8, and in `clear` whether the point
// is clear of the boundaries (then the sector is psk_decision's).  Written
// without branches, so that a loop over it vectorises.
template <int M>
inline double psk_sector(double I, double Q, bool &clear) {
    static_assert(psk_decided_by_sectors(M));
    const double x = I, y = -Q;
    const double ax = std::fabs(x), ay = std::fabs(y);
    // Quadrants 0 ... 3 counterclockwise from the positive x axis: below
    // the x axis 2 or 3, odd (1 or 3) where the signs of x and y differ.
    // Counted in doubles, so that a vector loop stays in one lane width.
    const bool below = y < 0.0, odd = (x < 0.0) != below;
    const double quadrant = (below ? 2.0 : 0.0) + (odd ? 1.0 : 0.0);
    const bool off_x_axis = ay > kPskBoundaryMargin * ax;
    const bool off_y_axis = ax > kPskBoundaryMargin * ay;
    if constexpr (M == 2) {
        clear = off_x_axis;
        return below ? 1.0 : 0.0;
    } else if constexpr (M == 4) {
        clear = off_x_axis & off_y_axis;
        return quadrant;
    } else {
        const bool off_diagonal = std::fabs(ax - ay) > kPskBoundaryMargin * std::max(ax, ay);
        clear = off_x_axis & off_y_axis & off_diagonal;
        // The first half of an even quadrant lies nearer the x axis, of an
        // odd one nearer the y axis.
        const bool second_half = odd != (ay > ax);
        return 2.0 * quadrant + (second_half ? 1.0 : 0.0);
    }
}

// psk_sector for an M of 2, 4 or 8 known only at run time.
inline bool psk_sector_clear(double I, double Q, int M, double &k) {
    bool clear;
    switch (M) {
        case 2: k = psk_sector<2>(I, Q, clear); break;
        case 4: k = psk_sector<4>(I, Q, clear); break;
        default: k = psk_sector<8>(I, Q, clear); break;
    }
    return clear;
}

// ---- QAM -------------------------------------------------------------------

// Odd integer levels 2j - m for the I part (low h bits of the symbol) and
// 2l - m for the Q part (the next b - h bits), h = b / 2, m = 2^h - 1.  The
// words are unsigned 32-bit so that every width is defined; inside 1 ... 30
// this is the signed 32-bit arithmetic of the mapping exactly.
struct QamMasks {
    uint32_t m;       // 2^h - 1: the I bits, and the levels' offset
    uint32_t q_mask;  // 2^b - 2^h: the Q bits
    int shift;        // h, or 0 where h shifts every Q bit out
    explicit QamMasks(int bits) {
        const int h = bits / 2;
        m = low_mask(h);
        const bool shifts_out = h < 0 || h > 31;
        q_mask = shifts_out ? 0u : (low_mask(bits) & ~m);
        shift = shifts_out ? 0 : h;
    }
};

// to_int as selections instead of branches, so that a loop over it
// vectorises: NaN gives 0, values beyond the 32-bit range saturate, the
// rest truncate toward zero.
inline int truncated(double v) {
    double c = (v == v) ? v : 0.0;
    c = c > 2147483647.0 ? 2147483647.0 : c;
    c = c < -2147483648.0 ? -2147483648.0 : c;
    return static_cast<int>(c);
}

inline void qam_point(double u, const QamMasks &k, double &I, double &Q) {
    const uint32_t w = as_word(truncated(u));
    I = static_cast<double>(as_int(2u * (w & k.m) - k.m));
    Q = static_cast<double>(as_int(2u * ((w & k.q_mask) >> k.shift) - k.m));
}

// Index l * 2^h + j from the levels 2j - m (I) and 2l - m (Q), h = b / 2,
// m = 2^h - 1, with truncating divisions and no rounding to the nearest
// level.  The sums are formed in 64 bits and the index in a 32-bit word, so
// that no input level or width can overflow; on and near the grid this is
// the signed 32-bit arithmetic of the demapping exactly.
inline double qam_index(double I, double Q, int bits) {
    const int h = bits / 2;
    const int64_t m = low_mask(h);
    const int64_t q = to_int(Q);
    const int64_t p = to_int(I);
    const auto row = static_cast<uint32_t>((q + m) / 2);
    const auto column = static_cast<uint32_t>((p + m) / 2);
    return static_cast<double>(as_int(shl(row, h) + column));
}

}  // namespace vexil

#endif
