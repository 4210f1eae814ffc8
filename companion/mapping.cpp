// PSK mapping, PSK decision and sign decision with one parameter for every
// entry of the vector.
#include <algorithm>
#include <cmath>

#include "vexil_common/integers.h"
#include "vexil_lib.h"

namespace {

using vexil::kPi;
using vexil::kTwoPi;

// The point of symbol value v among m phases.
void psk_point(double v, double m, double &i, double &q) {
    const double phi = (2.0 * v + 1.0) * kPi / m;
    i = std::cos(phi);
    q = -std::sin(phi);
}

// The sector [2πk/M, 2π(k+1)/M) of the angle of (I, -Q) gives symbol k.
double psk_decision(double I, double Q, int m, double md) {
    double theta = std::atan2(-Q, I);
    if (theta < 0.0) theta = theta + kTwoPi;
    int k = vexil::to_int(theta * md / kTwoPi);
    // Just below angle 0, θ + 2π rounds to 2π exactly: that point
    // belongs to the last sector, not to a symbol M.
    if (k >= m) k = m - 1;
    return static_cast<double>(k);
}

// For 2, 4 and 8 phases the boundaries are the axes and the diagonals, so
// the signs of (I, -Q) and a comparison of magnitudes give the sector
// without an angle.  The angle's own rounding decides the points within a
// few units in the last place of a boundary: a point closer than
// kBoundaryMargin (relative) to one, and every point the comparisons cannot
// place (zero, infinite, NaN), is decided by the angle.
constexpr double kBoundaryMargin = 0x1.0p-20;

bool sector_of(double I, double Q, int m, double &k) {
    const double x = I, y = -Q;
    const double ax = std::fabs(x), ay = std::fabs(y);
    const int below = y < 0.0, left = x < 0.0;
    const int quadrant = 2 * below + (left ^ below);  // counterclockwise from +x
    const bool off_x_axis = ay > kBoundaryMargin * ax;
    const bool off_y_axis = ax > kBoundaryMargin * ay;
    switch (m) {
        case 2:
            k = below;
            return off_x_axis;
        case 4:
            k = quadrant;
            return off_x_axis && off_y_axis;
        default: {
            // The first half of an even quadrant lies nearer the x axis.
            const int steep = ay > ax;
            k = 2 * quadrant + ((quadrant & 1) ^ steep);
            return off_x_axis && off_y_axis &&
                   std::fabs(ax - ay) > kBoundaryMargin * std::max(ax, ay);
        }
    }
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

// The sector [2πk/M, 2π(k+1)/M) of the angle of (I, -Q) gives symbol k;
// the points of 2, 4 and 8 phases clear of the boundaries are placed by
// their signs and magnitudes.
void demodpsk_c(int *n, int *M, double *I, double *Q, double *y) {
    const int count = *n;
    const int m = *M;
    if (count <= 0 || m <= 0) return;
    const double md = static_cast<double>(m);
    if (m == 2 || m == 4 || m == 8) {
        for (int i = 0; i < count; ++i) {
            double k;
            y[i] = sector_of(I[i], Q[i], m, k) ? k : psk_decision(I[i], Q[i], m, md);
        }
        return;
    }
    for (int i = 0; i < count; ++i) y[i] = psk_decision(I[i], Q[i], m, md);
}

// +a for u >= 0 (including -0), -a for u < 0 and for NaN.
void comp_c(int *n, double *a, double *u, double *y) {
    const int count = *n;
    const double amplitude = *a;
    for (int i = 0; i < count; ++i) y[i] = (u[i] >= 0.0) ? amplitude : -amplitude;
}

}  // extern "C"
