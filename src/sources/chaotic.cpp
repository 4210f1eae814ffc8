// Memoryless nonlinear elements from which chaotic systems are assembled in a
// diagram: one step of the logistic map and Chua's characteristic.  Neither
// keeps state nor looks at the job code: every call recomputes the output.
#include <cstdint>

#include "frame/layout.h"
#include "sources/chua_characteristic.h"
#include "sources/source_layout.h"
#include "vexil.h"

namespace {

// logistique: input 1 the growth factors, input 2 the values of the map.
enum LogisticInput { kGrowth = 0, kValue = 1, kLogisticInputs = 2 };

// chuafonc: rpar = inner slopes[n], outer slopes[n].
constexpr int kInnerSlopes = 0;

}  // namespace

extern "C" {

// y = 4 mu x (1 - x), mu on input 1 scaled to [0, 1], x on input 2.
void logistique(SCICOS_ARGLIST_PARAMS) {
    const int n = vexil::arglist_port_size(nin, insz, kGrowth);
    if (n == 0) return;
    if (!vexil::sources::elementwise_ports_fit(nin, inptr, insz, nout, outptr, outsz, kLogisticInputs, n))
        return vexil::refuse_layout();
    const double *mu = inptr[kGrowth];
    const double *value = inptr[kValue];
    double *y = outptr[0];
    for (int j = 0; j < n; ++j) y[j] = ((mu[j] * 4.0) * value[j]) * (1.0 - value[j]);
}

// y = g(v) with inner slopes rpar[0..n-1] and outer slopes rpar[n..2n-1].
void chuafonc(SCICOS_ARGLIST_PARAMS) {
    const int n = vexil::arglist_port_size(nin, insz, 0);
    if (n == 0) return;
    if (!vexil::sources::elementwise_ports_fit(nin, inptr, insz, nout, outptr, outsz, 1, n) ||
        !vexil::holds(vexil::count_at(nrpar), 2 * int64_t{n}))
        return vexil::refuse_layout();
    const double *v = inptr[0];
    const double *inner = rpar + kInnerSlopes;
    const double *outer = inner + n;
    double *y = outptr[0];
    for (int j = 0; j < n; ++j) y[j] = vexil::chua_characteristic(v[j], inner[j], outer[j]);
}

}  // extern "C"
