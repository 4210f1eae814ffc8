// PSK, QAM and IQ mappers: symbol indices onto the unit circle or onto a grid
// of odd integer levels, and the carrier multiplication that moves an (I, Q)
// pair to and from a carrier.  Every entry of a vector carries its own order
// (M, bits or frequency), so one block can hold channels of different orders.
#include <cmath>
#include <numbers>

#include "frame/frame.h"
#include "vexil.h"

namespace {

constexpr double kPi = std::numbers::pi;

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

void modpsk(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS && flag != VEXIL_JOB_REINIT) return;
    modpskv_c(block->insz, block->ipar, block->inptr[0], block->outptr[0],
              block->outptr[1]);
}

void modqam(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS && flag != VEXIL_JOB_REINIT) return;
    int n = block->insz[0];
    modqamv_c(&n, block->ipar, block->inptr[0], block->outptr[0], block->outptr[1]);
}

// Multiplies (u1, u2) by [[cos w, sin w], [sin w, -cos w]], w = omega * t.
// The matrix is its own inverse, so the same body modulates and demodulates:
// two instances on one time base cancel.
void modiq(SCICOS_ARGLIST_PARAMS) {
    if (*flag != VEXIL_JOB_OUTPUTS) return;
    const int n = insz[0];
    const double *u1 = inptr[0];
    const double *u2 = inptr[1];
    double *y1 = outptr[0];
    double *y2 = outptr[1];
    const double time = *t;
    for (int i = 0; i < n; ++i) {
        const double w = rpar[i] * time;
        const double c = std::cos(w);
        const double s = std::sin(w);
        const double a = u1[i];
        const double b = u2[i];
        y1[i] = c * a + s * b;
        y2[i] = s * a - c * b;
    }
}

void demodiq(SCICOS_ARGLIST_PARAMS) __attribute__((alias("modiq")));

}  // extern "C"
