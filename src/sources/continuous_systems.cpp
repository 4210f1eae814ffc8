// Continuous-time systems whose states the simulator's solver integrates
// (a first-order system with Chua's characteristic, a second-order coupled
// system), and two memoryless nonlinearities (scaled tanh, integer part).
//
// Wired in a loop, systemg (gain alpha) and systemh (gain 1, coupling -beta)
// integrate the dimensionless Chua equations
//   x' = alpha (y - x - g(x)),  y' = x - y + z,  z' = -beta y.
#include <cmath>

#include "frame/frame.h"
#include "sources/chua_characteristic.h"
#include "vexil.h"

namespace {

// Both systems show their first n states on output 1 at the output and
// re-initialisation jobs.
void copy_states_to_output(int n, const double *x, double *y) {
    for (int j = 0; j < n; ++j) y[j] = x[j];
}

bool is_output_job(int flag) {
    return flag == VEXIL_JOB_OUTPUTS || flag == VEXIL_JOB_REINIT;
}

}  // namespace

extern "C" {

// x' = ((u - x) - g(x)) k, with k, inner and outer slopes per element.
void systemg(SCICOS_ARGLIST_PARAMS) {
    const int n = insz[0];
    if (n <= 0) return;
    const double *k = rpar;
    const double *inner = rpar + n;
    const double *outer = rpar + 2 * static_cast<long>(n);
    if (*flag == VEXIL_JOB_DERIVATIVES) {
        const double *u = inptr[0];
        for (int j = 0; j < n; ++j) {
            const double g = vexil::chua_characteristic(x[j], inner[j], outer[j]);
            xd[j] = ((u[j] - x[j]) - g) * k[j];
        }
    } else if (is_output_job(*flag)) {
        copy_states_to_output(n, x, outptr[0]);
    }
}

// x1' = ((u - x1) + x2) k,  x2' = x1 c; output x1.
void systemh(SCICOS_ARGLIST_PARAMS) {
    const int n = insz[0];
    if (n <= 0) return;
    const double *k = rpar;
    const double *c = rpar + n;
    if (*flag == VEXIL_JOB_DERIVATIVES) {
        const double *u = inptr[0];
        const double *x1 = x;
        const double *x2 = x + n;
        double *xd1 = xd;
        double *xd2 = xd + n;
        for (int j = 0; j < n; ++j) {
            xd1[j] = ((u[j] - x1[j]) + x2[j]) * k[j];
            xd2[j] = x1[j] * c[j];
        }
    } else if (is_output_job(*flag)) {
        copy_states_to_output(n, x, outptr[0]);
    }
}

// y = G tanh(u s), as the quotient of exponentials.  Beyond |a| ~ 709.78 an
// exponential overflows and the quotient would be inf/inf; the limit +-G is
// the value there.
void tanhblk(SCICOS_ARGLIST_PARAMS) {
    const int n = insz[0];
    if (n <= 0) return;
    const double *u = inptr[0];
    const double *gain_out = rpar;
    const double *gain_in = rpar + n;
    double *y = outptr[0];
    for (int j = 0; j < n; ++j) {
        const double a = u[j] * gain_in[j];
        const double e1 = std::exp(a);
        const double e2 = std::exp(-a);
        if (std::isinf(e1) || std::isinf(e2)) {
            y[j] = (a > 0.0 ? 1.0 : -1.0) * gain_out[j];
        } else {
            y[j] = ((e1 - e2) / (e1 + e2)) * gain_out[j];
        }
    }
}

// y = integer part of u, through a signed 32-bit integer: values beyond its
// range give its bounds, NaN gives 0.
void intblk(SCICOS_ARGLIST_PARAMS) {
    const int n = insz[0];
    const double *u = inptr[0];
    double *y = outptr[0];
    for (int j = 0; j < n; ++j) y[j] = static_cast<double>(vexil::to_int(u[j]));
}

}  // extern "C"
