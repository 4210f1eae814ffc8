// Demappers and decisions: (I, Q) samples back to PSK or QAM symbol indices,
// and the sign decision (hard limiter).  They invert the mappers exactly on
// the constellation points.
#include <cmath>
#include <cstdint>
#include <numbers>

#include "frame/frame.h"
#include "vexil.h"
#include "vexil_lib.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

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

void demodpsk(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS) return;
    demodpskv_c(block->insz, block->ipar, block->inptr[0], block->inptr[1],
                block->outptr[0]);
}

void demodqam(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS) return;
    int n = block->insz[0];
    demodqamv_c(&n, block->ipar, block->inptr[0], block->inptr[1], block->outptr[0]);
}

// One amplitude for every entry goes to the companion kernel; otherwise each
// entry has its own.
void comp(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS) return;
    if (block->nrpar == 1) {
        comp_c(block->insz, block->rpar, block->inptr[0], block->outptr[0]);
    } else {
        compv_c(block->insz, block->rpar, block->inptr[0], block->outptr[0]);
    }
}

}  // extern "C"
