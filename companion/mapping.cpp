// PSK mapping, PSK decision and sign decision with one parameter for every
// entry of the vector.
#include "vexil_common/integers.h"
#include "vexil_common/symbol_formulas.h"
#include "vexil_lib.h"

extern "C" {

// Symbol k at angle -(2k+1)π/M.  u is read before I is written, so the
// symbols may be the I buffer.
void modpsk_c(int *n, int *M, double *u, double *I, double *Q) {
    const int count = *n;
    const int points = *M;
    if (count <= 0 || points <= 0) return;
    const double m = static_cast<double>(points);
    using vexil::psk_point;
    // A block of many symbols takes its points from a table of the
    // constellation made with the same formula: whole symbols 0 ... M-1 get
    // the very same values, at a lookup each instead of a cosine and a sine.
    constexpr int kMaxTable = 256;
    if (points <= kMaxTable && count >= 2 * points) {
        double ti[kMaxTable], tq[kMaxTable];
        for (int k = 0; k < points; ++k) psk_point(static_cast<double>(k), m, ti[k], tq[k]);
        for (int i = 0; i < count; ++i) {
            const double v = u[i];
            const int k = vexil::to_int(v);
            if (k >= 0 && k < points && static_cast<double>(k) == v) {
                I[i] = ti[k];
                Q[i] = tq[k];
            } else {
                psk_point(v, m, I[i], Q[i]);
            }
        }
        return;
    }
    for (int i = 0; i < count; ++i) psk_point(u[i], m, I[i], Q[i]);
}

// The sector [2πk/M, 2π(k+1)/M) of the angle of (I, -Q) gives symbol k;
// the points of 2, 4 and 8 phases clear of the boundaries are placed by
// their signs and magnitudes.
void demodpsk_c(int *n, int *M, double *I, double *Q, double *y) {
    const int count = *n;
    const int m = *M;
    if (count <= 0 || m <= 0) return;
    if (vexil::psk_decided_by_sectors(m)) {
        for (int i = 0; i < count; ++i) {
            double k;
            y[i] = vexil::psk_sector_clear(I[i], Q[i], m, k) ? k : vexil::psk_decision(I[i], Q[i], m);
        }
        return;
    }
    for (int i = 0; i < count; ++i) y[i] = vexil::psk_decision(I[i], Q[i], m);
}

// +a for u >= 0 (including -0), -a for u < 0 and for NaN.
void comp_c(int *n, double *a, double *u, double *y) {
    const int count = *n;
    const double amplitude = *a;
    for (int i = 0; i < count; ++i) y[i] = (u[i] >= 0.0) ? amplitude : -amplitude;
}

}  // extern "C"
