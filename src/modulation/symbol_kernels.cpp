// The vector kernels of the PSK and QAM mappers and demappers and of the
// sign decision: one entry at a time, each with its own order.  The blocks
// that call them (psk_qam_mappers.cpp, demappers.cpp) lay out the ports.
#include <cmath>
#include <cstdint>
#include <numbers>

#include "frame/frame.h"
#include "vexil.h"

namespace {

using vexil::kPi;
using vexil::kTwoPi;

// Symbol k of an M-ary constellation sits at angle -(2k+1)pi/M: half a sector
// off the axes, natural binary order, clockwise as k grows.  u is used as a
// real number, not rounded.
inline void psk_point(double u, int M, double &I, double &Q) {
    const double phi = (2.0 * u + 1.0) * kPi / static_cast<double>(M);
    I = std::cos(phi);
    Q = -std::sin(phi);
}

// Odd integer levels 2j - m for the I part (low h bits of the symbol) and
// 2l - m for the Q part (the next b - h bits), h = b / 2, m = 2^h - 1.  The
// words are unsigned 32-bit so that every width is defined; inside 1 ... 30
// this is the signed 32-bit arithmetic of the mapping exactly.
inline void qam_point(int v, int bits, double &I, double &Q) {
    const int h = bits / 2;
    const uint32_t m = vexil::low_mask(h);
    const uint32_t q_mask = vexil::low_mask(bits) & ~m;  // 2^b - 2^h
    const uint32_t w = vexil::as_word(v);
    I = static_cast<double>(vexil::as_int(2u * (w & m) - m));
    Q = static_cast<double>(vexil::as_int(2u * vexil::shr(w & q_mask, h) - m));
}


// Sector k = [2pi k/M, 2pi(k+1)/M) of the angle of (I, -Q) is symbol k.  A
// point a hair below angle 0 gives theta + 2pi rounded to exactly 2pi, which
// would be sector M: it belongs to the last sector, M - 1.
inline double psk_decision(double I, double Q, int M) {
    double theta = std::atan2(-Q, I);
    if (theta < 0.0) theta = theta + kTwoPi;  // -0.0 stays: it is not below 0
    int k = vexil::to_int(theta * static_cast<double>(M) / kTwoPi);
    if (M > 0 && k >= M) k = M - 1;
    return static_cast<double>(k);
}

// Index l * 2^h + j from the levels 2j - m (I) and 2l - m (Q), h = b / 2,
// m = 2^h - 1, with truncating divisions and no rounding to the nearest level.
// The sums are formed in 64 bits and the index in a 32-bit word, so that no
// input level or width can overflow; on and near the grid this is the signed
// 32-bit arithmetic of the demapping exactly.
inline double qam_index(double I, double Q, int bits) {
    const int h = bits / 2;
    const int64_t m = vexil::low_mask(h);
    const int64_t q = vexil::to_int(Q);
    const int64_t p = vexil::to_int(I);
    const auto row = static_cast<uint32_t>((q + m) / 2);
    const auto column = static_cast<uint32_t>((p + m) / 2);
    return static_cast<double>(vexil::as_int(vexil::shl(row, h) + column));
}

}  // namespace

extern "C" {

void modpskv_c(int *n, int *M, double *u, double *I, double *Q) {
    const int count = *n;
    for (int i = 0; i < count; ++i) psk_point(u[i], M[i], I[i], Q[i]);
}

void modqamv_c(int *n, int *b, double *u, double *I, double *Q) {
    const int count = *n;
    for (int i = 0; i < count; ++i) qam_point(vexil::to_int(u[i]), b[i], I[i], Q[i]);
}

void demodpskv_c(int *n, int *M, double *I, double *Q, double *y) {
    const int count = *n;
    for (int i = 0; i < count; ++i) y[i] = psk_decision(I[i], Q[i], M[i]);
}

void demodqamv_c(int *n, int *b, double *I, double *Q, double *y) {
    const int count = *n;
    for (int i = 0; i < count; ++i) y[i] = qam_index(I[i], Q[i], b[i]);
}

// +a for u >= 0 (-0.0 included), -a below zero and for NaN.
void compv_c(int *n, double *a, double *u, double *y) {
    const int count = *n;
    for (int i = 0; i < count; ++i) y[i] = (u[i] >= 0.0) ? a[i] : -a[i];
}

}  // extern "C"
