// Continuous-time systems whose states the simulator's solver integrates
// (a first-order system with Chua's characteristic, a second-order coupled
// system), and two memoryless nonlinearities (scaled tanh, integer part).
//
// Wired in a loop, systemg (gain alpha) and systemh (gain 1, coupling -beta)
// integrate the dimensionless Chua equations
//   x' = alpha (y - x - g(x)),  y' = x - y + z,  z' = -beta y.
#include <cmath>
#include <cstdint>

#include "frame/layout.h"
#include "sources/chua_characteristic.h"
#include "sources/source_layout.h"
#include "vexil.h"
#include "vexil_common/integers.h"

namespace {

// systemg: rpar = gains[n], inner slopes[n], outer slopes[n]; x = states[n].
// systemh: rpar = gains[n], couplings[n]; x = first states[n], second states[n].
// tanhblk: rpar = output gains[n], input gains[n].
constexpr int kGains = 0;

// Both systems show their first n states on output 1 at the output and
// re-initialisation jobs.
void copy_states_to_output(int n, const double *x, double *y) {
    for (int j = 0; j < n; ++j) y[j] = x[j];
}

bool is_output_job(int flag) {
    return flag == VEXIL_JOB_OUTPUTS || flag == VEXIL_JOB_REINIT;
}

// A continuous system of `per_element` states and `reals` real parameters an
// element.  Its derivative job reads the input, the states and the
// parameters and writes as many derivatives; its output jobs read the first
// n states into output 1.
bool system_fits(int flag, const int *nx, const double *xd, const int *nrpar, const int *nin,
                 double *const *inptr, const int *insz, const int *nout, double *const *outptr,
                 const int *outsz, int per_element, int reals, int n) {
    using vexil::count_at;
    if (flag == VEXIL_JOB_DERIVATIVES) {
        return vexil::holds(count_at(nx), per_element * int64_t{n}) && xd != nullptr &&
               vexil::holds(count_at(nrpar), reals * int64_t{n}) &&
               vexil::has_ports(nin, inptr, nullptr, nullptr, 1, 0);
    }
    return vexil::holds(count_at(nx), n) &&
           vexil::sources::elementwise_ports_fit(nin, inptr, insz, nout, outptr, outsz, 0, n);
}

bool system_job(int flag) { return flag == VEXIL_JOB_DERIVATIVES || is_output_job(flag); }

}  // namespace

extern "C" {

// x' = ((u - x) - g(x)) k, with k, inner and outer slopes per element.
void systemg(SCICOS_ARGLIST_PARAMS) {
    const int n = vexil::arglist_port_size(nin, insz, 0);
    if (n == 0 || !system_job(*flag)) return;
    if (!system_fits(*flag, nx, xd, nrpar, nin, inptr, insz, nout, outptr, outsz, 1, 3, n))
        return vexil::refuse_layout();
    if (*flag == VEXIL_JOB_DERIVATIVES) {
        const double *k = rpar + kGains;
        const double *inner = k + n;
        const double *outer = inner + n;
        const double *u = inptr[0];
        for (int j = 0; j < n; ++j) {
            const double g = vexil::chua_characteristic(x[j], inner[j], outer[j]);
            xd[j] = ((u[j] - x[j]) - g) * k[j];
        }
    } else {
        copy_states_to_output(n, x, outptr[0]);
    }
}

// x1' = ((u - x1) + x2) k,  x2' = x1 c; output x1.
void systemh(SCICOS_ARGLIST_PARAMS) {
    const int n = vexil::arglist_port_size(nin, insz, 0);
    if (n == 0 || !system_job(*flag)) return;
    if (!system_fits(*flag, nx, xd, nrpar, nin, inptr, insz, nout, outptr, outsz, 2, 2, n))
        return vexil::refuse_layout();
    if (*flag == VEXIL_JOB_DERIVATIVES) {
        const double *k = rpar + kGains;
        const double *c = k + n;
        const double *u = inptr[0];
        const double *x1 = x;
        const double *x2 = x + n;
        double *xd1 = xd;
        double *xd2 = xd + n;
        for (int j = 0; j < n; ++j) {
            xd1[j] = ((u[j] - x1[j]) + x2[j]) * k[j];
            xd2[j] = x1[j] * c[j];
        }
    } else {
        copy_states_to_output(n, x, outptr[0]);
    }
}

// y = G tanh(u s), as the quotient of exponentials.  Beyond |a| ~ 709.78 an
// exponential overflows and the quotient would be inf/inf; the limit +-G is
// the value there.
void tanhblk(SCICOS_ARGLIST_PARAMS) {
    const int n = vexil::arglist_port_size(nin, insz, 0);
    if (n == 0) return;
    if (!vexil::sources::elementwise_ports_fit(nin, inptr, insz, nout, outptr, outsz, 1, n) ||
        !vexil::holds(vexil::count_at(nrpar), 2 * int64_t{n}))
        return vexil::refuse_layout();
    const double *u = inptr[0];
    const double *gain_out = rpar + kGains;
    const double *gain_in = gain_out + n;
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
    const int n = vexil::arglist_port_size(nin, insz, 0);
    if (n == 0) return;
    if (!vexil::sources::elementwise_ports_fit(nin, inptr, insz, nout, outptr, outsz, 1, n))
        return vexil::refuse_layout();
    const double *u = inptr[0];
    double *y = outptr[0];
    for (int j = 0; j < n; ++j) y[j] = static_cast<double>(vexil::to_int(u[j]));
}

}  // extern "C"
