// PSK mapping, PSK decision and sign decision with one parameter for every
// entry of the vector.
#include <cmath>

#include "vexil_common/integers.h"
#include "vexil_lib.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

// The point of symbol value v among m phases.
void psk_point(double v, double m, double &i, double &q) {
    const double phi = (2.0 * v + 1.0) * kPi / m;
    i = std::cos(phi);
    q = -std::sin(phi);
}

}  // namespace

extern "C" {

// Symbol k at angle -(2k+1)π/M.  u is read before I is written, so the
// symbols may be the I buffer.
void modpsk_c(int *n, int *M, double *u, double *I, double *Q) {
    const int count = *n;
    const int points = *M;
    if (count <= 0 || points <= 0) return;
    const double m = static_cast<double>(points);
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

// The sector [2πk/M, 2π(k+1)/M) of the angle of (I, -Q) gives symbol k.
void demodpsk_c(int *n, int *M, double *I, double *Q, double *y) {
    const int count = *n;
    const int m = *M;
    if (count <= 0 || m <= 0) return;
    const double md = static_cast<double>(m);
    for (int i = 0; i < count; ++i) {
        double theta = std::atan2(-Q[i], I[i]);
        if (theta < 0.0) theta = theta + kTwoPi;
        int k = vexil::to_int(theta * md / kTwoPi);
        // Just below angle 0, theta + 2π rounds to 2π exactly: that point
        // belongs to the last sector, not to a symbol M.
        if (k >= m) k = m - 1;
        y[i] = static_cast<double>(k);
    }
}

// +a for u >= 0 (including -0), -a for u < 0 and for NaN.
void comp_c(int *n, double *a, double *u, double *y) {
    const int count = *n;
    const double amplitude = *a;
    for (int i = 0; i < count; ++i) y[i] = (u[i] >= 0.0) ? amplitude : -amplitude;
}

}  // extern "C"
